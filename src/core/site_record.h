#pragma once
// The site's record: one JSON line per door for every apply and audit under the site (and
// every write from the window to a door of the site), appended, never rewritten. From it
// and the site file, the hand-over report tells each door's latest state.

#include "core/run_identity.h"
#include "core/site.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// A setting changed by a command: its key and its values before and after, as a settings
// object writes them ("formats" texts in UTF-8, "wiegand" a number).
struct RecordChange
{
    std::string key;
    nlohmann::ordered_json before;
    nlohmann::ordered_json after;
    bool operator==(const RecordChange&) const = default;
};

// A setting that differs from the site at the end of the command.
struct RecordDifference
{
    std::string key;
    nlohmann::ordered_json held;
    nlohmann::ordered_json wanted;
    bool operator==(const RecordDifference&) const = default;
};

// Who wrote a line and against what: the run, and the SHA-256 of the site file and of the
// door's group's settings file and ROM as they were read when the command loaded the site
// (empty where there is none: no ROM, a door outside any group).
struct RecordIdentity
{
    RunIdentity run;
    std::string siteSha256;
    std::string settingsSha256;
    std::string romSha256;
    bool operator==(const RecordIdentity&) const = default;
};

// The identity of a line about a door of `group` (a name; one the site lacks gives no
// digests of settings or ROM), for every writer of the record to set alike.
RecordIdentity RecordIdentityOf(const RunIdentity& run, const Site& site, std::string_view group);

// An intent is written, and synced, before the first byte that changes a reader; its
// outcome follows once the door's job has ended. A door whose latest line is an intent was
// cut off (kill, power) while its reader was being changed. Lines written before the
// record was a write-ahead log have no phase: they are outcomes.
enum class RecordPhase { Outcome, Intent };

// Whether the reader stored what the job wrote ("stored" in an outcome line): "yes" (the
// reader acknowledged "ZSAV\r"), "no" (set commands went out, "ZSAV\r" did not: the
// reader drops them at its next power cycle), "unknown" ("ZSAV\r" went out without an
// acknowledgement: it may have stored), null when the job wrote nothing.
enum class RecordStored { NotAsked, Yes, No, Unknown };

struct RecordLine
{
    std::string time;    // UTC, ISO 8601
    std::string command; // "apply", "apply --dry-run", "audit", "write"
    std::string door;
    std::string port;
    std::string group;
    bool ok = false;
    std::string result; // the command's result text
    // Whether the reader matched its group at the end of the command; nothing when it
    // could not be read.
    std::optional<bool> matches;
    std::string versionBefore;
    std::string versionAfter;
    std::vector<RecordChange> changes;
    std::vector<RecordDifference> differences;
    RecordIdentity identity;
    RecordStored stored = RecordStored::NotAsked; // outcome lines
    // Intent lines: the set commands about to be sent (the value held, the value to be
    // set), and the version of the firmware about to be loaded (its ROM in the identity).
    std::vector<RecordChange> sending{};
    std::string firmwareVersion{};
    RecordPhase phase = RecordPhase::Outcome;
    // The settings the door holds other than its group's, as a settings object (PatchJson
    // of the door's own); null when it holds its group's alone.
    nlohmann::ordered_json doorSettings{};
    bool operator==(const RecordLine&) const = default;
};

// Members in this order: "time", "command", "phase", "door", "port", "group", "door_settings"
// (only for a door with settings of its own), "ok", "result",
// "matches", "stored" (outcomes), "version_before", "version_after", "changes" [{"key",
// "setting", "before", "after"}], "sending" (intents, as "changes"), "firmware_version"
// (intents), "differences" [{"key", "setting", "held", "wanted"}], then the identity. "setting" is
// the setting's name for people, as the front end that writes the line names it (left out without
// `settingName`).
inline constexpr const char* kPhaseIntent = "intent";
inline constexpr const char* kPhaseOutcome = "outcome";
// "stored" as an outcome line writes it: "yes", "no", "unknown", or null.
nlohmann::ordered_json StoredText(RecordStored stored);
nlohmann::ordered_json
RecordJson(const RecordLine& line,
           const std::function<std::string(std::string_view key)>& settingName = {});
// A line of the record; nothing for a line that is not one (a torn last line after a
// power cut, a line written by hand, a member of another type); ReadRecordLine says why.
// Lines written before the identity members were carried read with an empty identity.
std::optional<RecordLine> ParseRecordLine(std::string_view text);
// Every line of a record file's text that is a record line, in order.
std::vector<RecordLine> ParseRecord(std::string_view text);

// The versions before and after, when the line's command loaded firmware that changed the
// version the reader reports.
std::optional<std::pair<std::string, std::string>> FirmwareChangeOf(const RecordLine& line);

// A setting's value as a settings object writes it: the text (UTF-8) of a format, an
// argument list, the no-card text or the byte order, the bit count of the Wiegand type,
// "0" or "1" for the compatibility mode.
nlohmann::ordered_json SettingJsonValue(const ReaderSettings& settings, std::string_view key);
// Where that value stands in a settings object: its member and, for a format or an
// argument list, its entry (the card family); nothing for a key that is no setting.
struct SettingJsonPlace
{
    std::string member;
    int entry = -1;
};
std::optional<SettingJsonPlace> SettingJsonPlaceOf(std::string_view key);

// The settings `patch` gives as a settings object holds them, in the order ToJson writes
// its members, "formats" and "arguments" as objects of texts by family name; reading it
// as a settings object gives the patch again.
nlohmann::ordered_json PatchJson(const SettingsPatch& patch);

// A door's latest state, from the record's lines about it.
struct DoorState
{
    std::string door;
    std::string group;
    std::string port;            // as the door's latest line names it, else as the site resolves it
    bool reached = false;        // some line read the reader
    bool latestReached = false;  // the latest line did
    std::optional<bool> matches; // at its latest read
    std::string readAt;          // the time of that read
    // The site file and the group's settings that latest read was judged against; empty
    // when the line's writer did not record them.
    std::string readSiteSha256;
    std::string readSettingsSha256;
    std::string version;   // the latest version reported
    std::string changedAt; // the latest line that changed something
    std::vector<RecordChange> lastChanges;
    std::string firmwareBefore; // when that line loaded firmware
    std::string firmwareAfter;
    std::vector<RecordDifference> differences; // at its latest read
    bool hasResult = false;
    bool lastOk = false;
    // The latest line about the door is an intent: its job never ended.
    bool interrupted = false;
    // Since when the reader may hold settings it has not stored (an outcome whose store
    // was cut or unanswered, or an interrupted job); empty once a store was acknowledged.
    std::string unstoredSince;
    std::string lastResult;
    std::string lastCommand;
    std::string lastTime;
};

// Each door's latest state, taken from the record's lines one at a time in the record's
// order, so that a record need not be held whole.
class DoorStateTally
{
public:
    explicit DoorStateTally(const Site& site);
    // A line about a door the site does not have (any more) is left out.
    void add(const RecordLine& line);
    // One state per door of the site, in the site's order.
    const std::vector<DoorState>& states() const { return states_; }

private:
    std::map<std::string, std::size_t, std::less<>> index_;
    std::vector<DoorState> states_;
};

// One state per door of the site, in the site's order.
std::vector<DoorState> DoorStates(const Site& site, const std::vector<RecordLine>& record);

} // namespace vantrel
