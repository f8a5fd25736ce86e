#pragma once
// The hand-over report a customer receives: each door's latest state from the site file
// and its record, as one self-contained HTML page (its style inline, nothing fetched,
// printable on A4) and as CSV (RFC 4180, UTF-8, a header row, one row per door).

#include "core/site.h"
#include "core/site_record.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vantrel::cli {

QByteArray handoverHtml(const Site& site, const std::vector<DoorState>& states,
                        const QString& generatedAt);
QByteArray handoverCsv(const Site& site, const std::vector<DoorState>& states);

// The header row of the CSV, in its order.
inline constexpr const char* kHandoverCsvColumns[] = {
    "door",        "group",        "port",          "firmware_version",
    "state",       "last_read",    "last_change",   "last_change_at",
    "last_result", "last_command", "last_result_at"};

} // namespace vantrel::cli
