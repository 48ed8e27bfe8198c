#ifndef TOLVEX_REPORT_TABLE_LINE_H_
#define TOLVEX_REPORT_TABLE_LINE_H_

// The table lines of the report: one blank, a 47-character label cell, then
// 10-character value cells. Head rows fill with blanks, others with points.
// A cell never cuts its text: a wider text moves the rest of the line right.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvex {

inline constexpr int kLabelWidth = 47;
inline constexpr int kCellWidth = 10;

/// " " + label cell + value cells + unit.
std::string TableLine(std::string_view label, char fill,
                      std::initializer_list<std::string_view> cells, std::string_view unit = {});

/// A blank, the grouped number and a blank.
std::string InnerCount(std::int64_t value);
/// A blank and the grouped number.
std::string LastCount(std::int64_t value);

/// "45.67": hundredths of a second with at least one digit before the point.
std::string TossTimeText(std::int64_t toss_time);

/// The 10-character text of a byte count: plain up to 7 characters, else
/// whole kilobytes ("976k"), else whole megabytes ("97m"), point-filled.
std::string SizeText(std::int64_t value, bool last_column);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_TABLE_LINE_H_
