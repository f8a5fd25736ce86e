#pragma once
// A door's history on the terminal (report --door NAME): one line for people per record
// line, newest first, or with --json the record's line as it stands with its place in the
// record ("line", counted from 1) first.

#include "core/record_reading.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace vantrel::cli {

// "2026-12-15 14:12:41  audit: matches (line 27; run c4d1e0f9a8b76e25 by marek on
// site-laptop)", the changes after the result when the line made any.
QString doorHistoryLine(const DoorHistoryEntry& entry);
nlohmann::ordered_json doorHistoryJson(const DoorHistoryEntry& entry);

} // namespace vantrel::cli
