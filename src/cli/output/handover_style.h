/*
 * Holds the style sheet that handoverHtml writes into the page's head. The selectors depend on the
 * class names used in handover_report.cpp, above all those rowClass returns, and a name changed on
 * one side alone loses its styling without any error.
 */
#pragma once
// The hand-over page's style, inline in the page: on screen a page of A4's width, in print
// tables of fixed layout whose long texts (a port's path, a format of many fields, a digest)
// break anywhere rather than run into the next column.

namespace vantrel::cli {

// A raw string, so quotes and line breaks stand as typed, but a closing parenthesis followed
// directly by a double quote would end it early. The fixed table layout is what makes the column
// widths in the page's colgroups binding, whatever the length of the cells. Browsers commonly
// leave out backgrounds when printing, so the print block asks for exact colours; a new row colour
// that matters on paper has to be added to that list. Page breaks are named twice, in the newer
// and the older property.
inline constexpr char kHandoverStyle[] = R"(
@page { size: A4; margin: 12mm 11mm; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 9pt; color: #111; margin: 0 auto; max-width: 188mm; }
h1 { font-size: 15pt; margin: 0 0 2pt; }
h2 { font-size: 11pt; margin: 10pt 0 3pt; break-after: avoid; page-break-after: avoid; }
p.meta { color: #444; margin: 0 0 5pt; }
table { border-collapse: collapse; width: 100%; margin: 0 0 5pt; table-layout: fixed; }
th, td { border: 0.5pt solid #888; padding: 1.5pt 3pt; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #e8e8e8; }
tr { break-inside: avoid; page-break-inside: avoid; }
.mono, td.value, td.port { font-family: "DejaVu Sans Mono", monospace; font-size: 7.5pt; }
/* A path or a digest breaks where the line is full, not at its first hyphen. */
td.port, .mono { word-break: break-all; }
.port { color: #333; }
.when, .beside { color: #444; font-size: 8pt; }
/* A door's settings over its group's, beside its name. */
.own { font-size: 8pt; font-style: italic; font-weight: normal; }
table.facts th { width: 26%; }
table.summary { width: 75%; }
table.summary th { width: 45%; }
table.summary td.figure { font-weight: bold; }
dl.legend { margin: 0 0 5pt; font-size: 8pt; color: #333; }
dl.legend dt { font-weight: bold; float: left; clear: left; margin-right: 4pt; }
dl.legend dd { margin: 0 0 1pt; }
tr.differs td { background: #fdeaea; }
tr.difference > td { padding: 0 3pt 3pt 18pt; }
tr.unreached td, tr.unknown td { background: #f3f3f3; color: #444; }
tr.changed td { background: #fff4dc; }
span.state { font-weight: bold; }
tr.matches span.state { color: #17612a; }
tr.differs span.state { color: #a11212; }
tr.changed span.state { color: #8a5a00; }
table.diff { margin: 2pt 0 0; width: 80%; }
table.diff th, table.diff td { font-size: 8pt; }
td.held { background: #f9d0d0; }
td.wanted { background: #d7efdc; }
table.doors td, table.doors th { font-size: 7.5pt; }
table.history td, table.history th { font-size: 7pt; padding: 0.5pt 3pt; }
table.history tr.door th { background: #d8d8d8; font-size: 8.5pt; break-after: avoid; page-break-after: avoid; }
@media print {
  body { max-width: none; }
  tr.differs td, tr.unreached td, tr.unknown td, tr.changed td, th, td.held, td.wanted { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

} // namespace vantrel::cli
