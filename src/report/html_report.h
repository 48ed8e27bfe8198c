#ifndef TOLVEX_REPORT_HTML_REPORT_H_
#define TOLVEX_REPORT_HTML_REPORT_H_

#include "base/byte_sink.h"
#include "base/clock.h"
#include "base/settings.h"
#include "stats/statistics.h"

namespace tolvex {

/// Writes the report of the statistics as one HTML5 page in UTF-8 for a
/// node's web site: its style sheet and its charts (SVG) inline, no script
/// and nothing fetched from anywhere. It holds the text report's rows under
/// the same settings and masks (names turned from code page 866 into UTF-8,
/// every text escaped), a chart of the period day by day, and charts of the
/// links and of the busiest areas. It goes to the sink in blocks as it is
/// made, never held whole. False when a write failed; nothing more is
/// written after it.
bool WriteHtmlReport(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                     Clock& clock, ByteSink& sink);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_HTML_REPORT_H_
