/*
 * Holds the desk's stylesheet as one string built into the program. The rules run from page-wide
 * ones to tables, the monthly chart, reports, forms and invoices, and end with those for paper.
 * Where two selectors weigh the same the later one wins, and several rules here count on that, so
 * their order matters as much as their text. The chart's sales, expenses and profit match the
 * kinds month_chart gives its bars, so a rename has to be made in both places.
 */
#include "desk/desk.hpp"

namespace halvercott::tools {

// The raw literal passes backslashes through untouched, so the browser, not the compiler, reads
// the escapes in content. A report line with depth-1 gets 3em of left padding in place of the 2em
// from .line only because the depth rules come later at equal weight. Making summary a flex box
// takes away its standard marker, hence the ::before one, which summary's relative position
// anchors. The print block stays last so that its article.invoice, body and main rules override
// the screen ones.
const std::string_view kDeskStyle = R"css(
body { font-family: system-ui, sans-serif; margin: 0; color: #1d1d1d; background: #fafafa; }
nav { background: #23395d; padding: 0.6em 1em; }
nav a { color: #fff; margin-right: 1.2em; text-decoration: none; }
nav a:focus, nav a:hover { text-decoration: underline; }
main { padding: 1em 1.5em; max-width: 72em; }
h1 { font-size: 1.4em; }
table { border-collapse: collapse; margin: 0.5em 0 1em; background: #fff; }
th, td { border-bottom: 1px solid #ddd; padding: 0.3em 0.7em; text-align: left; }
td.amount { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.total th, tr.total td { border-top: 2px solid #444; font-weight: bold; }
svg.chart rect.sales { fill: #23395d; }
svg.chart rect.expenses { fill: #c77d2e; }
svg.chart rect.profit { fill: #2e8b57; }
svg.chart rect.loss { fill: #b22222; }
svg.chart text { font-size: 11px; fill: #444; }
p.legend span::before { content: "\25A0 "; }
p.legend span.sales::before { color: #23395d; }
p.legend span.expenses::before { color: #c77d2e; }
p.legend span.profit::before { color: #2e8b57; }
div.report { background: #fff; border: 1px solid #ddd; padding: 0.4em 0; max-width: 48em; }
div.report .line, div.report summary { display: flex; gap: 1em; padding: 0.2em 1em 0.2em 2em; }
div.report .line > :first-child, div.report summary > :first-child { flex: 1; }
div.report span.amount { min-width: 9em; text-align: right; font-variant-numeric: tabular-nums; }
div.report summary { cursor: pointer; position: relative; }
div.report summary::before { content: "\25B8"; position: absolute; left: 0.6em; }
div.report details[open] > summary::before { content: "\25BE"; }
div.report .heading, div.report .total { font-weight: bold; }
div.report .total { border-top: 1px solid #444; }
div.report .depth-1 { padding-left: 3em; }
div.report .depth-2 { padding-left: 4em; }
div.report .depth-3 { padding-left: 5em; }
div.report details .line { color: #333; }
section.version { border-left: 3px solid #23395d; padding-left: 1em; margin-bottom: 1em; }
section.version h3 { font-size: 1em; margin: 0.3em 0; }
pre.record { white-space: pre-wrap; word-break: break-all; font-size: 0.85em; }
pre.report { background: #fff; padding: 0.6em 1em; border: 1px solid #ddd; overflow-x: auto; }
.notice { color: #0d4d1d; background: #e8f6ec; padding: 0.5em 0.8em; }
.refusal, .date-check { color: #8a1111; background: #fdecec; padding: 0.5em 0.8em; }
label { margin-right: 1em; }
input, select, button { font: inherit; padding: 0.2em 0.4em; }
form table input { width: 8em; }
input.unknown { border-color: #b22222; background: #fdecec; }
p.totals { font-variant-numeric: tabular-nums; color: #333; }
article.invoice { background: #fff; padding: 1em 1.5em; border: 1px solid #ccc; }
article.invoice header h2 { margin: 0; font-size: 1.3em; }
table.items th, table.items td { font-size: 0.9em; }
p.words { font-weight: bold; }
p.signature { text-align: right; margin-top: 2em; }
@media print {
  article.invoice { border: none; padding: 0; }
  main h1 { font-size: 1.2em; }
  nav, form button { display: none; }
  details > :not(summary) { display: block; }
  body { background: #fff; }
  main { padding: 0; }
}
)css";

}  // namespace halvercott::tools
