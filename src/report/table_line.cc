#include "report/table_line.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "report/report_output.h"
#include "text/text.h"

namespace tolvex {
namespace {

// "000" to "999", three characters each.
constexpr std::array<char, 3000> kThreeDigits = [] {
  std::array<char, 3000> digits{};
  for (int i = 0; i < 1000; ++i) {
    digits[static_cast<std::size_t>(3 * i)] = static_cast<char>('0' + i / 100);
    digits[static_cast<std::size_t>(3 * i + 1)] = static_cast<char>('0' + i / 10 % 10);
    digits[static_cast<std::size_t>(3 * i + 2)] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

// Writes the grouped digits of `value` so that they end at `end`: "-1,234".
// Gives where they begin: at most 26 characters before `end`. A group of
// three at a time, from the right.
char* PutGrouped(char* end, std::int64_t value) {
  // The magnitude as unsigned, so that the lowest value has no overflow.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* p = end;
  while (magnitude >= 1000) {
    const std::uint64_t rest = magnitude / 1000;
    p -= 3;
    std::memcpy(p, &kThreeDigits[3 * (magnitude - rest * 1000)], 3);
    *--p = ',';
    magnitude = rest;
  }
  // The first group, without the zeros in front.
  if (magnitude >= 100) {
    p -= 3;
    std::memcpy(p, &kThreeDigits[3 * magnitude], 3);
  } else if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, &kThreeDigits[3 * magnitude + 1], 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--p = '-';
  return p;
}

}  // namespace

CellText InnerCountCell(std::int64_t value) {
  CellText cell;
  char* end = cell.bytes_ + sizeof cell.bytes_;
  *--end = ' ';
  char* begin = PutGrouped(end, value);
  *--begin = ' ';
  cell.begin_ = static_cast<unsigned>(begin - cell.bytes_);
  return cell;
}

CellText LastCountCell(std::int64_t value) {
  CellText cell;
  char* begin = PutGrouped(cell.bytes_ + sizeof cell.bytes_, value);
  *--begin = ' ';
  cell.begin_ = static_cast<unsigned>(begin - cell.bytes_);
  return cell;
}

CellText SizeCell(std::int64_t value, bool last_column) {
  // Grouped, at most 7 characters are 999,999 down to -99,999; with the
  // "k", 99,999 down to -9,999 kilobytes.
  const std::int64_t kb = value / 1024;
  CellText cell;
  char* end = cell.bytes_ + sizeof cell.bytes_;
  if (!last_column) *--end = ' ';
  char* begin;
  if (value <= 999999 && value >= -99999) {
    begin = PutGrouped(end, value);
  } else if (kb <= 99999 && kb >= -9999) {
    *--end = 'k';
    begin = PutGrouped(end, kb);
  } else {
    *--end = 'm';
    begin = PutGrouped(end, kb / 1024);
  }
  *--begin = ' ';
  // The bytes before the text are points already.
  cell.begin_ = std::min(static_cast<unsigned>(begin - cell.bytes_), kCellBytes - kCellWidth);
  return cell;
}

namespace {

std::size_t TableLineSize(std::string_view label, std::initializer_list<std::string_view> cells,
                          std::string_view unit) {
  std::size_t size = 1 + std::max<std::size_t>(label.size(), kLabelWidth) + unit.size();
  for (std::string_view cell : cells) size += std::max<std::size_t>(cell.size(), kCellWidth);
  return size;
}

// Writes the line of TableLineSize bytes at `line`: filled first, then the
// texts over it.
void PutTableLine(char* line, std::size_t size, std::string_view label, char fill,
                  std::initializer_list<std::string_view> cells, std::string_view unit) {
  std::memset(line, fill, size);
  line[0] = ' ';
  std::memcpy(line + 1, label.data(), label.size());
  char* p = line + 1 + std::max<std::size_t>(label.size(), kLabelWidth);
  for (std::string_view cell : cells) {
    p += std::max<std::size_t>(cell.size(), kCellWidth);
    std::memcpy(p - cell.size(), cell.data(), cell.size());
  }
  if (!unit.empty()) std::memcpy(p, unit.data(), unit.size());
}

}  // namespace

void WriteTableRow(ReportOutput& out, std::string_view label,
                   std::initializer_list<CellText> cells) {
  // At most the label, each cell at its widest and CR LF; the label cell
  // filled first, then the label over it.
  const std::size_t label_width = std::max<std::size_t>(label.size(), kLabelWidth);
  char* const line = out.Room(1 + label_width + cells.size() * kCellBytes + 2);
  std::memset(line, '.', 1 + kLabelWidth);
  line[0] = ' ';
  std::memcpy(line + 1, label.data(), label.size());
  char* p = line + 1 + label_width;
  for (const CellText& cell : cells) {
    const std::string_view text = cell.Padded();
    if (text.size() == kCellWidth) {
      std::memcpy(p, text.data(), kCellWidth);
    } else {
      std::memcpy(p, text.data(), text.size());
    }
    p += text.size();
  }
  *p++ = '\r';
  *p++ = '\n';
  out.Written(static_cast<std::size_t>(p - line));
}

std::string TableLine(std::string_view label, char fill,
                      std::initializer_list<std::string_view> cells, std::string_view unit) {
  std::string line(TableLineSize(label, cells, unit), fill);
  PutTableLine(line.data(), line.size(), label, fill, cells, unit);
  return line;
}

std::string InnerCount(std::int64_t value) { return std::string(InnerCountCell(value)); }

std::string LastCount(std::int64_t value) { return std::string(LastCountCell(value)); }

std::string SizeText(std::int64_t value, bool last_column) {
  return std::string(SizeCell(value, last_column));
}

std::string TossTimeText(std::int64_t toss_time) {
  std::string text = IntToText(toss_time);
  while (text.size() < 3) text.insert(text.begin(), '0');
  text.insert(text.size() - 2, 1, '.');
  return text;
}

}  // namespace tolvex
