#ifndef TOLVEX_REPORT_HTML_CHARTS_H_
#define TOLVEX_REPORT_HTML_CHARTS_H_

// The charts of the HTML page, as inline SVG: bars drawn in a fixed
// geometry, each with its exact value in a <title> that a browser shows on
// hovering, and colours that come from the page's style sheet (classes
// "in", "out" and "kb"), so that they follow its light or dark scheme.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

class ReportOutput;

struct ChartBar {
  std::int64_t value = 0;
  std::string_view css_class;  // "in", "out" or "kb".
  std::string title;           // UTF-8; escaped when written.
};

/// The bars of one day, one link or one area.
struct ChartGroup {
  std::string label;  // UTF-8, escaped when written; under or beside the bars.
  std::vector<ChartBar> bars;
};

/// How a chart writes the values beside its axis or its bars.
enum class ChartValues { kCounts, kSizes };

/// Columns standing on one base line, a group a slot from left to right,
/// every `label_every`-th group's label under it; the scale's top and half
/// written at the left. Each group is a <g class="`group_class`">.
void WriteColumnChart(std::string_view title, std::string_view group_class,
                      const std::vector<ChartGroup>& groups, ChartValues values, ReportOutput& out);

/// Bars from one left edge, a group a row from top to bottom with its label
/// at the left and each bar's value at its end.
void WriteRowChart(std::string_view title, std::string_view group_class,
                   const std::vector<ChartGroup>& groups, ChartValues values, ReportOutput& out);

/// The text a chart or a table cell shows for a byte count: the text report's
/// "976k" or "97m" from 8 characters on, else the grouped number.
std::string ShortSizeText(std::int64_t bytes);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_HTML_CHARTS_H_
