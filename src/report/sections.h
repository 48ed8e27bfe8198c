#ifndef TOLVEX_REPORT_SECTIONS_H_
#define TOLVEX_REPORT_SECTIONS_H_

namespace tolvex {

class StatEngine;
class ReportOutput;

/// Each writes its section when its setting asks for it: the links in
/// address order, the areas (all or the top N, in the chosen order), and the
/// areas with bad or duplicate messages. Each closes with a total row.
void WriteLinksSection(StatEngine& engine, ReportOutput& report);
void WriteAreasSection(StatEngine& engine, ReportOutput& report);
void WriteBadAndDupesSection(StatEngine& engine, ReportOutput& report);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_SECTIONS_H_
