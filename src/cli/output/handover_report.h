#pragma once
// The hand-over report a customer receives: each door's state from the site file and its
// record, judged against the site as it was at the door's last read, as one self-contained
// HTML page (its style inline, nothing fetched, printable on A4) with each door's history in
// an appendix, and as CSV (RFC 4180, UTF-8, a header row, one row per door).

#include "core/record_reading.h"
#include "core/site.h"

#include <QByteArray>
#include <QString>

namespace vantrel::cli {

// The newest lines of each door the page's appendix shows; `report --door` shows them all.
inline constexpr std::size_t kHandoverHistoryLines = 8;
// The newest runs the first page names; the appendix names every run.
inline constexpr std::size_t kHandoverFirstPageRuns = 8;

// `reading` keeps kHandoverHistoryLines of each door. The lines of the record it skipped
// are named on the first page: its reader should know that the report leaves something out.
QByteArray handoverHtml(const Site& site, const RecordReading& reading, const QString& generatedAt);
// A cell that a spreadsheet would take for a formula (one that starts with =, +, -, @, a
// tab or CR, as a reader's version or a port name may) is made inert with a leading '.
QByteArray handoverCsv(const Site& site, const RecordReading& reading);

// The header row of the CSV, in its order.
inline constexpr const char* kHandoverCsvColumns[] = {"door",
                                                      "group",
                                                      "port",
                                                      "firmware_version",
                                                      "state",
                                                      "last_read",
                                                      "last_change",
                                                      "last_change_at",
                                                      "last_result",
                                                      "last_command",
                                                      "last_result_at",
                                                      "last_known_state",
                                                      "matched_at_last_read"};

} // namespace vantrel::cli
