#include "report/html_charts.h"

#include <algorithm>
#include <cmath>

#include "report/report_output.h"
#include "report/table_line.h"
#include "text/html.h"
#include "text/text.h"

namespace tolvex {
namespace {

// Column charts: the plot's height, the margins for the scale at the left
// and the labels under it, the width of a bar and the room between groups.
constexpr int kPlotHeight = 160;
constexpr int kTop = 12;
constexpr int kLeft = 64;
constexpr int kBottom = 20;
constexpr int kColumnWidth = 6;  // The narrowest; a short period's columns are wider.
constexpr int kGroupGap = 4;
constexpr int kWidestSlot = 64;
constexpr int kPlotRoom = 720;  // What a short period's columns fill.
constexpr int kLabelRoom = 52;  // Pixels a label under the columns needs.
constexpr int kLeastWidth = 320;

// Row charts: the label column as wide as the longest label needs, within
// bounds; the longest bar, the room for its value.
constexpr int kLeastLabelWidth = 60;
constexpr int kMostLabelWidth = 300;
constexpr int kLabelCharWidth = 7;  // About, at 11 pixels.
constexpr int kBarRoom = 360;
constexpr int kValueRoom = 100;
constexpr int kRowHeight = 11;
constexpr int kRowGap = 8;

// A length in tenths of a pixel, as SVG takes it: "12.5" or "12".
std::string Tenths(std::int64_t tenths) {
  std::string text = IntToText(tenths / 10);
  if (tenths % 10 != 0) text += "." + IntToText(tenths % 10);
  return text;
}

// The length in tenths of a bar of `value` on a scale whose top is `top`
// (at least 1) and `room` pixels long; nothing for a value of 0 or less.
std::int64_t BarTenths(std::int64_t value, std::int64_t top, int room) {
  if (value <= 0) return 0;
  const double length = static_cast<double>(value) / static_cast<double>(top) * room * 10;
  return std::clamp<std::int64_t>(std::llround(length), 0, std::int64_t{room} * 10);
}

std::string ValueText(std::int64_t value, ChartValues values) {
  return values == ChartValues::kSizes ? ShortSizeText(value) : IntToGroupedText(value);
}

std::int64_t TopOf(const std::vector<ChartGroup>& groups) {
  std::int64_t top = 1;
  for (const ChartGroup& group : groups) {
    for (const ChartBar& bar : group.bars) top = std::max(top, bar.value);
  }
  return top;
}

std::size_t BarsOf(const std::vector<ChartGroup>& groups) {
  std::size_t bars = 1;
  for (const ChartGroup& group : groups) bars = std::max(bars, group.bars.size());
  return bars;
}

void OpenSvg(std::string_view title, int width, int height, ReportOutput& out) {
  const std::string w = IntToText(width);
  const std::string h = IntToText(height);
  out.Text("<svg width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
           "\" role=\"img\"><title>" + HtmlText(title) + "</title>\n");
}

void Bar(const ChartBar& bar, std::int64_t x10, std::int64_t y10, std::int64_t w10,
         std::int64_t h10, ReportOutput& out) {
  out.Text("<rect class=\"" + std::string(bar.css_class) + "\" x=\"" + Tenths(x10) + "\" y=\"" +
           Tenths(y10) + "\" width=\"" + Tenths(w10) + "\" height=\"" + Tenths(h10) + "\"><title>" +
           HtmlText(bar.title) + "</title></rect>");
}

void Label(std::int64_t x10, std::int64_t y10, std::string_view anchor, std::string_view text,
           ReportOutput& out) {
  out.Text("<text x=\"" + Tenths(x10) + "\" y=\"" + Tenths(y10) + "\" text-anchor=\"" +
           std::string(anchor) + "\">" + HtmlText(text) + "</text>");
}

}  // namespace

std::string ShortSizeText(std::int64_t bytes) {
  // The text report's cell, without its fill.
  const std::string cell = SizeText(bytes, /*last_column=*/true);
  return cell.substr(cell.find_first_not_of(". "));
}

void WriteColumnChart(std::string_view title, std::string_view group_class,
                      const std::vector<ChartGroup>& groups, ChartValues values,
                      ReportOutput& out) {
  const std::int64_t top = TopOf(groups);
  const int bars = static_cast<int>(BarsOf(groups));
  const int fill = groups.empty() ? kWidestSlot : kPlotRoom / static_cast<int>(groups.size());
  const int slot = std::max(bars * kColumnWidth + kGroupGap, std::min(fill, kWidestSlot));
  const int gap = std::max(kGroupGap, slot / 4);
  const int column = (slot - gap) / bars;
  const int plot_width = static_cast<int>(groups.size()) * slot;
  const int width = std::max(kLeft + plot_width + 8, kLeastWidth);
  const int base = kTop + kPlotHeight;
  OpenSvg(title, width, base + kBottom, out);
  // The scale: the base line, a rule at the top and one half way.
  const std::string right = IntToText(kLeft + plot_width);
  out.Text("<path class=\"axis\" d=\"M" + IntToText(kLeft) + " " + IntToText(base) + "H" + right +
           "M" + IntToText(kLeft) + " " + IntToText(kTop) + "H" + right + "M" + IntToText(kLeft) +
           " " + IntToText(kTop + kPlotHeight / 2) + "H" + right + "\"/>\n");
  Label((kLeft - 4) * 10, (kTop + 4) * 10, "end", ValueText(top, values), out);
  Label((kLeft - 4) * 10, (kTop + kPlotHeight / 2 + 4) * 10, "end", ValueText(top / 2, values),
        out);
  Label((kLeft - 4) * 10, (base + 4) * 10, "end", "0", out);
  out.Text("\n");
  const std::size_t label_every = static_cast<std::size_t>((kLabelRoom + slot - 1) / slot);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ChartGroup& group = groups[i];
    const std::int64_t x10 = (kLeft + static_cast<std::int64_t>(i) * slot + gap / 2) * 10;
    out.Text("<g class=\"" + std::string(group_class) + "\">");
    for (std::size_t b = 0; b < group.bars.size(); ++b) {
      const std::int64_t h10 = BarTenths(group.bars[b].value, top, kPlotHeight);
      Bar(group.bars[b], x10 + static_cast<std::int64_t>(b) * column * 10, base * 10 - h10,
          column * 10 - 10, h10, out);
    }
    if (i % label_every == 0 && !group.label.empty()) {
      Label(x10, (base + 14) * 10, "start", group.label, out);
    }
    out.Text("</g>\n");
  }
  out.Text("</svg>\n");
}

void WriteRowChart(std::string_view title, std::string_view group_class,
                   const std::vector<ChartGroup>& groups, ChartValues values, ReportOutput& out) {
  const std::int64_t top = TopOf(groups);
  const int group_height = static_cast<int>(BarsOf(groups)) * kRowHeight + kRowGap;
  const int height = static_cast<int>(groups.size()) * group_height + kRowGap;
  std::size_t longest = 0;  // In characters: UTF-8 bytes that begin one.
  for (const ChartGroup& group : groups) {
    longest = std::max<std::size_t>(longest, static_cast<std::size_t>(std::count_if(
                                                 group.label.begin(), group.label.end(),
                                                 [](char c) { return (c & 0xC0) != 0x80; })));
  }
  const int label_width =
      std::clamp(static_cast<int>(longest) * kLabelCharWidth, kLeastLabelWidth, kMostLabelWidth);
  const int bar_left = label_width + 6;
  OpenSvg(title, bar_left + kBarRoom + kValueRoom, height, out);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ChartGroup& group = groups[i];
    const std::int64_t y10 = (kRowGap + static_cast<std::int64_t>(i) * group_height) * 10;
    out.Text("<g class=\"" + std::string(group_class) + "\">");
    const std::int64_t middle10 =
        y10 + static_cast<std::int64_t>(group.bars.size()) * kRowHeight * 5 + 35;
    Label(label_width * 10, middle10, "end", group.label, out);
    for (std::size_t b = 0; b < group.bars.size(); ++b) {
      const ChartBar& bar = group.bars[b];
      const std::int64_t w10 = BarTenths(bar.value, top, kBarRoom);
      const std::int64_t bar_y10 = y10 + static_cast<std::int64_t>(b) * kRowHeight * 10;
      Bar(bar, bar_left * 10, bar_y10, w10, (kRowHeight - 1) * 10, out);
      Label(bar_left * 10 + w10 + 40, bar_y10 + 85, "start", ValueText(bar.value, values), out);
    }
    out.Text("</g>\n");
  }
  out.Text("</svg>\n");
}

}  // namespace tolvex
