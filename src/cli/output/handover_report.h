#pragma once
// The hand-over report a customer receives: each door's latest state from the site file
// and its record, as one self-contained HTML page (its style inline, nothing fetched,
// printable on A4) and as CSV (RFC 4180, UTF-8, a header row, one row per door).

#include "core/record_reading.h"
#include "core/site.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vantrel::cli {

// The lines of the record `reading` skipped are named on the first page: its reader should
// know that the report leaves something out.
QByteArray handoverHtml(const Site& site, const std::vector<DoorState>& states,
                        const QString& generatedAt, const RecordReading& reading);
// A cell that a spreadsheet would take for a formula (one that starts with =, +, -, @, a
// tab or CR, as a reader's version or a port name may) is made inert with a leading '.
QByteArray handoverCsv(const Site& site, const std::vector<DoorState>& states);

// The header row of the CSV, in its order.
inline constexpr const char* kHandoverCsvColumns[] = {
    "door",        "group",        "port",          "firmware_version",
    "state",       "last_read",    "last_change",   "last_change_at",
    "last_result", "last_command", "last_result_at"};

} // namespace vantrel::cli
