#ifndef TOLVEX_REPORT_TABLE_LINE_H_
#define TOLVEX_REPORT_TABLE_LINE_H_

// The table lines of the report: one blank, a 47-character label cell, then
// 10-character value cells. Head rows fill with blanks, others with points.
// A cell never cuts its text: a wider text moves the rest of the line right.
//
// A report of many areas writes a line per area, so the lines and their
// number cells are also written in place (WriteTableRow, CellText):
// nothing is allocated for a row.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvex {

class ReportOutput;

inline constexpr int kLabelWidth = 47;
inline constexpr int kCellWidth = 10;

inline constexpr unsigned kCellBytes = 32;

/// The text of a number cell, held in place: at most 32 bytes, which the
/// widest 64-bit number with its groups and blanks needs.
class CellText {
 public:
  operator std::string_view() const { return {bytes_ + begin_, kCellBytes - begin_}; }
  /// The text with points in front up to the cell's width.
  std::string_view Padded() const {
    const unsigned begin = begin_ < kCellBytes - kCellWidth ? begin_ : kCellBytes - kCellWidth;
    return {bytes_ + begin, kCellBytes - begin};
  }

 private:
  friend CellText InnerCountCell(std::int64_t value);
  friend CellText LastCountCell(std::int64_t value);
  friend CellText SizeCell(std::int64_t value, bool last_column);
  CellText() { std::memset(bytes_, '.', kCellBytes); }

  char bytes_[kCellBytes];  // The text is bytes_[begin_, 32); points before it.
  unsigned begin_ = kCellBytes;
};

/// A blank, the grouped number and a blank.
CellText InnerCountCell(std::int64_t value);
/// A blank and the grouped number.
CellText LastCountCell(std::int64_t value);
/// The 10-character text of a byte count: plain up to 7 characters, else
/// whole kilobytes ("976k"), else whole megabytes ("97m"), point-filled.
CellText SizeCell(std::int64_t value, bool last_column);

/// Writes the point-filled row " " + label cell + value cells, and CR LF,
/// into `out`: TableLine(label, '.', cells) without a string.
void WriteTableRow(ReportOutput& out, std::string_view label,
                   std::initializer_list<CellText> cells);

/// " " + label cell + value cells + unit.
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
