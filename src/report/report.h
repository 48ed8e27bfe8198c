#ifndef TOLVEX_REPORT_REPORT_H_
#define TOLVEX_REPORT_REPORT_H_

#include "base/byte_sink.h"
#include "base/clock.h"
#include "base/settings.h"
#include "stats/statistics.h"

namespace tolvex {

/// Writes the text report of the statistics into `sink`, CR LF after every
/// line: the header with its two 0x04 lines, the overall rows, the links,
/// areas and bad-and-dupes sections as the settings ask (filtered by the
/// masks), and the footer with the clock's time when it is written. False
/// when a write failed; nothing more is written after it.
bool WriteReport(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                 Clock& clock, ByteSink& sink);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_REPORT_H_
