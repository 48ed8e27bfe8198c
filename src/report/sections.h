#ifndef TOLVEX_REPORT_SECTIONS_H_
#define TOLVEX_REPORT_SECTIONS_H_

#include "base/settings.h"

namespace tolvex {

class ReportOutput;
class Statistics;

/// Each writes its section when its setting asks for it: the links in
/// address order, the areas (all or the top N, in the chosen order), and the
/// areas with bad or duplicate messages, those the masks let pass. Each
/// closes with a total row.
void WriteLinksSection(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                       ReportOutput& report);
void WriteAreasSection(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                       ReportOutput& report);
void WriteBadAndDupesSection(const Statistics& stats, const Settings& settings,
                             const MaskLists& masks, ReportOutput& report);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_SECTIONS_H_
