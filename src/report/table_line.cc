#include "report/table_line.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace tolvex {
namespace {

// Writes the grouped digits of `value` so that they end at `end`: "-1,234".
// Gives where they begin.
char* PutGrouped(char* end, std::int64_t value) {
  // The magnitude as unsigned, so that the lowest value has no overflow.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* p = end;
  int digits = 0;
  do {
    if (digits == 3) {
      *--p = ',';
      digits = 0;
    }
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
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
  constexpr std::ptrdiff_t kWidest = 7;
  CellText cell;
  char* end = cell.bytes_ + sizeof cell.bytes_;
  if (!last_column) *--end = ' ';
  char* begin = PutGrouped(end, value);
  if (end - begin > kWidest) {
    *--end = 'k';
    begin = PutGrouped(end, value / 1024);
    if (end + 1 - begin > kWidest) {
      *end = 'm';
      begin = PutGrouped(end, value / 1024 / 1024);
    }
  }
  *--begin = ' ';
  const char* const full = cell.bytes_ + sizeof cell.bytes_;
  while (full - begin < kCellWidth) *--begin = '.';
  cell.begin_ = static_cast<unsigned>(begin - cell.bytes_);
  return cell;
}

void AppendTableLine(std::string& out, std::string_view label, char fill,
                     std::initializer_list<std::string_view> cells, std::string_view unit) {
  std::size_t size = 1 + std::max<std::size_t>(label.size(), kLabelWidth) + unit.size();
  for (std::string_view cell : cells) size += std::max<std::size_t>(cell.size(), kCellWidth);
  // Made in place and appended whole; the filled line first, then the
  // texts over it.
  char on_stack[192];
  std::string longer;
  if (size > sizeof on_stack) longer.resize(size);
  char* const line = size > sizeof on_stack ? longer.data() : on_stack;
  std::memset(line, fill, size);
  line[0] = ' ';
  std::memcpy(line + 1, label.data(), label.size());
  char* p = line + 1 + std::max<std::size_t>(label.size(), kLabelWidth);
  for (std::string_view cell : cells) {
    p += std::max<std::size_t>(cell.size(), kCellWidth);
    std::memcpy(p - cell.size(), cell.data(), cell.size());
  }
  if (!unit.empty()) std::memcpy(p, unit.data(), unit.size());
  out.append(line, size);
}

std::string TableLine(std::string_view label, char fill,
                      std::initializer_list<std::string_view> cells, std::string_view unit) {
  std::string line;
  AppendTableLine(line, label, fill, cells, unit);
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
