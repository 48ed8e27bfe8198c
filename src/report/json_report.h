#ifndef TOLVEX_REPORT_JSON_REPORT_H_
#define TOLVEX_REPORT_JSON_REPORT_H_

#include "base/byte_sink.h"
#include "base/clock.h"
#include "base/settings.h"
#include "stats/statistics.h"

namespace tolvex {

/// Writes the report of the statistics as one JSON document in UTF-8, ending
/// with one LF: the same rows the text report shows under the same settings
/// and masks, with whole values and whole names (code page 866 turned into
/// UTF-8). It goes to the sink in blocks as it is made, never held whole.
/// False when a write failed; nothing more is written after it.
bool WriteJsonReport(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                     Clock& clock, ByteSink& sink);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_JSON_REPORT_H_
