#include "report/table_line.h"

#include "text/text.h"

namespace tolvex {

std::string TableLine(std::string_view label, char fill,
                      std::initializer_list<std::string_view> cells, std::string_view unit) {
  std::string line = " ";
  line += PadRight(label, fill, kLabelWidth);
  for (std::string_view cell : cells) line += PadLeft(cell, fill, kCellWidth);
  line += unit;
  return line;
}

std::string InnerCount(std::int64_t value) { return " " + IntToGroupedText(value) + " "; }

std::string LastCount(std::int64_t value) { return " " + IntToGroupedText(value); }

std::string TossTimeText(std::int64_t toss_time) {
  std::string text = IntToText(toss_time);
  while (text.size() < 3) text.insert(text.begin(), '0');
  text.insert(text.size() - 2, 1, '.');
  return text;
}

std::string SizeText(std::int64_t value, bool last_column) {
  constexpr std::size_t kWidest = 7;
  std::string t = IntToGroupedText(value);
  if (t.size() > kWidest) t = IntToGroupedText(value / 1024) + "k";
  if (t.size() > kWidest) t = IntToGroupedText(value / 1024 / 1024) + "m";
  return PadLeft(" " + t + (last_column ? "" : " "), '.', kCellWidth);
}

}  // namespace tolvex
