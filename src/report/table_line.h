#ifndef TOLVEX_REPORT_TABLE_LINE_H_
#define TOLVEX_REPORT_TABLE_LINE_H_

// The table lines of the report: one blank, a 47-character label cell, then
// 10-character value cells. Head rows fill with blanks, others with points.
// A cell never cuts its text: a wider text moves the rest of the line right.
//
// A report of many areas writes a line per area, so the lines and their
// number cells are also written in place (WriteTableLine, CellText):
// nothing is allocated for a row.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvex {

class ReportOutput;

inline constexpr int kLabelWidth = 47;
inline constexpr int kCellWidth = 10;

/// The text of a number cell, held in place: at most 32 bytes, which the
/// widest 64-bit number with its groups, blanks and point fill needs.
class CellText {
 public:
  operator std::string_view() const { return {bytes_ + begin_, sizeof bytes_ - begin_}; }

 private:
  friend CellText InnerCountCell(std::int64_t value);
  friend CellText LastCountCell(std::int64_t value);
  friend CellText SizeCell(std::int64_t value, bool last_column);
  CellText() = default;

  char bytes_[32];    // The text is bytes_[begin_, 32).
  unsigned begin_ = 32;
};

/// A blank, the grouped number and a blank.
CellText InnerCountCell(std::int64_t value);
/// A blank and the grouped number.
CellText LastCountCell(std::int64_t value);
/// The 10-character text of a byte count: plain up to 7 characters, else
/// whole kilobytes ("976k"), else whole megabytes ("97m"), point-filled.
CellText SizeCell(std::int64_t value, bool last_column);

/// Writes " " + label cell + value cells + unit, and CR LF, into `out`.
void WriteTableLine(ReportOutput& out, std::string_view label, char fill,
                    std::initializer_list<std::string_view> cells, std::string_view unit = {});

/// The line WriteTableLine writes, without its CR LF, as a string.
std::string TableLine(std::string_view label, char fill,
                      std::initializer_list<std::string_view> cells, std::string_view unit = {});

/// InnerCountCell, LastCountCell and SizeCell as strings.
std::string InnerCount(std::int64_t value);
std::string LastCount(std::int64_t value);
std::string SizeText(std::int64_t value, bool last_column);

/// "45.67": hundredths of a second with at least one digit before the point.
std::string TossTimeText(std::int64_t toss_time);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_TABLE_LINE_H_
