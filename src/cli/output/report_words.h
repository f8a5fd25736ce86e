#pragma once
// The words the hand-over report and a door's history share: a door's standing, a
// setting's value, a change, a time, so that the page, the CSV and the terminal say alike.

#include "core/door_standing.h"
#include "core/site_record.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

QString reportText(const std::string& utf8);

// "matches", "site changed since its last read", "not reached", ...
QString standingText(DoorStanding standing);
// What the door's standing means, for the page's legend.
QString standingMeaning(DoorStanding standing);
// A setting's value as a person reads it: "26 bits", "on", "(empty)", "-" for none.
QString settingValueText(std::string_view key, const nlohmann::ordered_json& value);
// "firmware 1.06 → 1.07; format Mifare: "M:%08X" → "%08X"" (no firmware when the
// versions are empty).
QString changesText(const std::vector<RecordChange>& changes, const std::string& firmwareBefore,
                    const std::string& firmwareAfter);
// "2026-12-14T09:12:03.114Z" as a person reads it: "2026-12-14 09:12:03" (UTC, as the
// page says once).
QString timeText(const std::string& iso);

} // namespace vantrel::cli
