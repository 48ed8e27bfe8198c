#ifndef TOLVEX_REPORT_SECTIONS_H_
#define TOLVEX_REPORT_SECTIONS_H_

#include "report/report_rows.h"

namespace tolvex {

class ReportOutput;

/// The text of each section: its head, its rows and its total row. The
/// links in address order, the areas (all or the top N, in the chosen
/// order), and the areas with bad or duplicate messages.
void WriteLinksSection(const LinkRows& links, ReportOutput& report);
void WriteAreasSection(const AreaRows& areas, ReportOutput& report);
void WriteBadAndDupesSection(const BadRows& bad, ReportOutput& report);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_SECTIONS_H_
