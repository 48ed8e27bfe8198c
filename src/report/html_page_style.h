#ifndef TOLVEX_REPORT_HTML_PAGE_STYLE_H_
#define TOLVEX_REPORT_HTML_PAGE_STYLE_H_

#include <string_view>

namespace tolvex {

/// The HTML page's style sheet: the colours as variables, set for a light
/// and a dark scheme (the reader's choice, prefers-color-scheme), tables
/// with their numbers right-aligned in figures of one width, charts that
/// scroll sideways when wider than the page, and a print layout in black on
/// white with the table heads repeated on every sheet.
inline constexpr std::string_view kHtmlPageStyle = R"css(:root{color-scheme:light dark;--fg:#1d2329;--bg:#fff;--muted:#5a6470;--rule:#d3d9df;--stripe:#f3f5f7;--in:#2d6cb0;--out:#d9821c;--kb:#3b9558}
@media (prefers-color-scheme:dark){:root{--fg:#e3e7eb;--bg:#14171b;--muted:#9ba6b2;--rule:#353c44;--stripe:#1c2025;--in:#68a6ea;--out:#f0a650;--kb:#5cc082}}
*{box-sizing:border-box}
body{margin:0 auto;max-width:64rem;padding:1rem 1.25rem 2rem;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:var(--fg);background:var(--bg)}
h1{font-size:1.6rem;margin:.2rem 0}
h2{font-size:1.2rem;margin:1.8rem 0 .5rem;border-bottom:1px solid var(--rule);padding-bottom:.2rem}
header p{margin:.1rem 0;color:var(--muted)}
table{border-collapse:collapse;margin:.4rem 0 1rem}
th,td{padding:.12rem .55rem;border-bottom:1px solid var(--rule);vertical-align:baseline}
th{text-align:left;font-weight:600}
tbody th{font-weight:normal;white-space:pre-wrap;overflow-wrap:anywhere}
td{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td.unit{text-align:left;color:var(--muted)}
thead th{color:var(--muted);font-size:.85rem}
thead th+th{text-align:right}
tbody tr:nth-child(even){background:var(--stripe)}
tfoot th,tfoot td{font-weight:600;border-top:2px solid var(--rule)}
.side{display:flex;flex-wrap:wrap;gap:0 2.5rem;align-items:flex-start}
.side>*{min-width:0;max-width:100%}
figure{margin:.4rem 0 .8rem}
figcaption{color:var(--muted);font-size:.85rem}
.chart{overflow-x:auto;max-width:100%}
svg{display:block;font-size:11px}
svg text{fill:var(--muted)}
svg .axis{stroke:var(--rule);fill:none}
.in{fill:var(--in)}
.out{fill:var(--out)}
.kb{fill:var(--kb)}
.legend{font-size:.85rem;color:var(--muted);margin:.2rem 0}
.key{margin:0 .25em 0 .8em}
.key.in{color:var(--in)}
.key.out{color:var(--out)}
.key.kb{color:var(--kb)}
details summary{cursor:pointer;color:var(--muted)}
@media print{:root{--fg:#000;--bg:#fff;--muted:#333;--rule:#999;--stripe:#eee;--in:#2d6cb0;--out:#d9821c;--kb:#3b9558}
body{max-width:none;padding:0;font-size:10pt}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}
.chart{overflow:visible}
.chart svg{max-width:100%;height:auto}
figure,tr{break-inside:avoid}
h2{break-after:avoid}
thead{display:table-header-group}}
)css";

}  // namespace tolvex

#endif  // TOLVEX_REPORT_HTML_PAGE_STYLE_H_
