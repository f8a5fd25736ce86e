#pragma once
// A saved plan: what `apply --dry-run` found each door to need, kept in a file so that a
// later `apply` carries out exactly that and nothing else. Each door carries what it was
// planned against (the digest of its site entry, the digest and version of what its reader
// held), so that the apply can refuse a door that changed in between instead of doing
// something nobody looked at.
//
// The file is one JSON object:
//   {"format": "vantrel-apply-plan", "version": 1,
//    "site": {"path": ABSOLUTE, "sha256": HEX},
//    "made": {"time": ISO-8601, "run": ..., "user": ..., "host": ..., "tool_version": ...},
//    "batches": [["lobby-01"], ["lobby-02", ...]],
//    "doors": [{"door": NAME, "port": PORT, "group": GROUP, "site_entry_sha256": HEX,
//               "held": {"settings_sha256": HEX, "version": TEXT},
//               "set": [{"key": "ZWGD", "value": 34}], "store": true,
//               "firmware": {"version": TEXT, "rom_sha256": HEX} or null}]}
// Values of "set" are as a settings object writes them (texts UTF-8, "wiegand" a number).

#include "core/reader_settings.h"
#include "core/run_identity.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

inline constexpr std::string_view kPlanFormat = "vantrel-apply-plan";
inline constexpr int kPlanVersion = 1;
// A plan takes about 800 bytes a door (100,000 doors: 79 MB, read in about 3.3 s); anything
// far larger is not one.
inline constexpr std::size_t kMaxPlanBytes = std::size_t{256} * 1024 * 1024;

struct PlannedSetting
{
    std::string key;              // "ZWGD"
    nlohmann::ordered_json value; // 34
    bool operator==(const PlannedSetting&) const = default;
};

struct PlannedFirmware
{
    std::string version;
    std::string romSha256;
    bool operator==(const PlannedFirmware&) const = default;
};

struct PlannedDoor
{
    std::string name;
    std::string port; // as the site file wrote it
    std::string group;
    std::string siteEntrySha256;
    // What the reader held when it was read for the plan: the digest of its settings (the
    // version aside), and its version (UTF-8).
    std::string heldSettingsSha256;
    std::string heldVersion;
    std::vector<PlannedSetting> set; // in the order of writing
    bool store = false;
    std::optional<PlannedFirmware> firmware;

    bool nothingToDo() const { return set.empty() && !store && !firmware; }
    bool operator==(const PlannedDoor&) const = default;
};

struct SavedPlan
{
    std::string sitePath; // absolute
    std::string siteSha256;
    std::string madeAt; // UTC, ISO 8601
    RunIdentity madeBy;
    std::vector<PlannedDoor> doors; // in the order the dry run took them
    // The doors in the batches they are applied in; every door of the plan in exactly one.
    std::vector<std::vector<std::string>> batches;

    const PlannedDoor* door(std::string_view name) const;
    bool operator==(const SavedPlan&) const = default;
};

// The plan's file text (one JSON object and a line end).
std::string PlanText(const SavedPlan& plan);

// Why a file is not a plan this tool can carry out, as data; the front end words it.
struct PlanFault
{
    enum class Kind {
        TooLarge,      // larger than kMaxPlanBytes
        NotJson,       // `detail`: the JSON reader's words
        NotAPlan,      // JSON, but no "format" of kPlanFormat
        NewerVersion,  // `version`: a later format than kPlanVersion
        MissingMember, // `member` (its path: "doors[2].held")
        WrongType,     // `member` should be `expected` ("text", "object", "array", ...)
        UnknownMember, // `member`
        NotDigest,     // `member` is not 64 lower-case hexadecimal digits
        EmptyText,     // `member` (a text, or the doors) may not be empty
        NotDoorName,   // `member`: `detail` is not a door's name (letters, digits, - and _)
        NotSetting,    // `member`: `detail` is no setting's key
        BadValue,      // `member`: no value setting `detail` can take
        SettingTwice,  // `member`: setting `detail` twice for one door
        DoorTwice,     // door `detail` is planned twice
        BatchUnknown,  // `member`: door `detail` of a batch is no door of the plan
        BatchTwice,    // door `detail` is in two batches, or twice in one
        BatchMissing,  // door `detail` is in no batch
    };
    Kind kind = Kind::NotJson;
    std::string member;
    std::string expected;
    std::string detail;
    long long version = 0;
    bool operator==(const PlanFault&) const = default;
};

std::variant<SavedPlan, PlanFault> ReadPlan(std::string_view text);

// `base` with the planned values set, or nothing when one of them is no value its setting
// can take.
std::optional<ReaderSettings> WithPlannedSettings(ReaderSettings base,
                                                  const std::vector<PlannedSetting>& set);

// What a door needs against what its reader held when read: the settings of `wanted` that
// differ (`keys`, in the order of writing), a store, the firmware.
PlannedDoor PlannedDoorOf(const ReaderSettings& wanted, const std::vector<std::string>& keys,
                          bool store, std::optional<PlannedFirmware> firmware);

// How a reader read for the apply of a plan differs from what the plan read.
struct ReaderDrift
{
    bool settings = false; // it holds other settings
    bool version = false;  // it reports another version: `versionNow` (UTF-8)
    std::string versionNow;
    bool any() const { return settings || version; }
};
ReaderDrift DriftOf(const PlannedDoor& door, std::string_view heldSettingsSha256,
                    std::string_view heldVersion);

} // namespace vantrel
