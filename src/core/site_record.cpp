/*
 * Turns settings patches and record lines into JSON, reads record text back into lines, and folds
 * those lines into one state per door. A setting's key is first mapped to its place in the
 * settings JSON; single values and whole patches are both taken through that mapping. The tally
 * starts with the site's doors and is then fed line by line, oldest first, since later lines
 * overwrite what earlier ones left.
 */
#include "core/site_record.h"

#include "core/cfg_file.h"
#include "core/record_reading.h"
#include "core/setting_keys.h"

#include <array>

namespace vantrel {

namespace {

using nlohmann::ordered_json;

ordered_json textOrNull(const std::string& text)
{
    return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

} // namespace

ordered_json StoredText(RecordStored stored)
{
    switch (stored) {
    case RecordStored::Yes:
        return "yes";
    case RecordStored::No:
        return "no";
    case RecordStored::Unknown:
        return "unknown";
    // NotAsked leaves the switch and becomes JSON null, which keeps it apart from "no" and
    // "unknown".
    case RecordStored::NotAsked:
        break;
    }
    return nullptr;
}

std::optional<SettingJsonPlace> SettingJsonPlaceOf(std::string_view key)
{
    // The loop index becomes the entry: the key at index 0 of kFormatKeys gives entry 0, the first
    // element of the formats array. Keys outside the two family tables name a member alone,
    // without an entry.
    for (int k = 0; k < kFamilyCount; ++k) {
        if (key == kFormatKeys[std::size_t(k)])
            return SettingJsonPlace{std::string(kCfgFormatsMember), k};
        if (key == kArgumentKeys[std::size_t(k)])
            return SettingJsonPlace{std::string(kCfgArgumentsMember), k};
    }
    if (key == kNoCardKey)
        return SettingJsonPlace{std::string(kCfgNoCardMember)};
    if (key == kWiegandKey)
        return SettingJsonPlace{std::string(kJsonWiegand)};
    if (key == kCompatibilityKey)
        return SettingJsonPlace{std::string(kCfgQ7Member)};
    if (key == kByteOrderKey)
        return SettingJsonPlace{std::string(kJsonByteOrder)};
    return std::nullopt;
}

ordered_json SettingJsonValue(const ReaderSettings& settings, std::string_view key)
{
    const auto place = SettingJsonPlaceOf(key);
    if (!place)
        return nullptr;
    // The const operator[] below does not create a missing member, so ToJson must write every
    // member that SettingJsonPlaceOf can name.
    const ordered_json all = ToJson(settings);
    const ordered_json& member = all[place->member];
    return place->entry >= 0 ? member[std::size_t(place->entry)] : member;
}

ordered_json PatchJson(const SettingsPatch& patch)
{
    // The patch is laid over default settings only so that SettingJsonValue has a whole set to
    // read from. Just the settings the patch gives are copied out below, so no default passes for
    // a given value; an empty patch yields an empty object.
    const ReaderSettings applied = patch.appliedTo(ReaderSettings{});
    ordered_json o = ordered_json::object();
    // The member's object comes into being with the first family given, so a patch without formats
    // has no formats member at all.
    const auto byFamily = [&](std::string_view member, const auto& given, const auto& keys) {
        for (int k = 0; k < kFamilyCount; ++k)
            if (given[std::size_t(k)])
                o[std::string(member)][std::string(kFamilyNames[std::size_t(k)])] =
                    SettingJsonValue(applied, keys[std::size_t(k)]);
    };
    if (patch.compatibility)
        o[std::string(kCfgQ7Member)] = SettingJsonValue(applied, kCompatibilityKey);
    byFamily(kCfgFormatsMember, patch.formats, kFormatKeys);
    byFamily(kCfgArgumentsMember, patch.arguments, kArgumentKeys);
    if (patch.noCard)
        o[std::string(kCfgNoCardMember)] = SettingJsonValue(applied, kNoCardKey);
    if (patch.wiegandBits)
        o[std::string(kJsonWiegand)] = SettingJsonValue(applied, kWiegandKey);
    if (patch.byteOrder)
        o[std::string(kJsonByteOrder)] = SettingJsonValue(applied, kByteOrderKey);
    return o;
}

RecordIdentity RecordIdentityOf(const RunIdentity& run, const Site& site, std::string_view group)
{
    RecordIdentity identity{run, site.sha256, {}, {}};
    // For a group the site does not have, both digests stay empty, and RecordJson writes them as
    // null.
    if (const SiteGroup* g = site.group(group)) {
        identity.settingsSha256 = g->settingsSha256;
        if (g->firmware)
            identity.romSha256 = g->firmware->imageSha256;
    }
    return identity;
}

ordered_json RecordJson(const RecordLine& line,
                        const std::function<std::string(std::string_view key)>& settingName)
{
    // "key", then the name for people when the front end gives one.
    const auto entry = [&settingName](const std::string& key) {
        ordered_json e = ordered_json::object();
        e["key"] = key;
        if (settingName)
            e["setting"] = settingName(key);
        return e;
    };
    ordered_json o = ordered_json::object();
    o["time"] = line.time;
    o["command"] = line.command;
    o["phase"] = line.phase == RecordPhase::Intent ? kPhaseIntent : kPhaseOutcome;
    o["door"] = line.door;
    o["port"] = line.port;
    o["group"] = line.group;
    // Left out altogether when null, unlike the members below that are written as null.
    if (!line.doorSettings.is_null())
        o["door_settings"] = line.doorSettings;
    o["ok"] = line.ok;
    o["result"] = line.result;
    // Null says that no comparison was made, which false would hide; DoorStateTally counts such an
    // outcome as not having reached the reader.
    o["matches"] = line.matches ? ordered_json(*line.matches) : ordered_json(nullptr);
    const bool intent = line.phase == RecordPhase::Intent;
    if (!intent)
        o["stored"] = StoredText(line.stored);
    o["version_before"] = textOrNull(line.versionBefore);
    o["version_after"] = textOrNull(line.versionAfter);
    const auto changeList = [&entry](const std::vector<RecordChange>& list) {
        ordered_json changes = ordered_json::array();
        for (const RecordChange& c : list) {
            ordered_json e = entry(c.key);
            e["before"] = c.before;
            e["after"] = c.after;
            changes.push_back(std::move(e));
        }
        return changes;
    };
    o["changes"] = changeList(line.changes);
    // Only an intent lists what is about to be sent, and only an outcome has "stored" above.
    if (intent) {
        o["sending"] = changeList(line.sending);
        o["firmware_version"] = textOrNull(line.firmwareVersion);
    }
    ordered_json differences = ordered_json::array();
    for (const RecordDifference& d : line.differences) {
        ordered_json e = entry(d.key);
        e["held"] = d.held;
        e["wanted"] = d.wanted;
        differences.push_back(std::move(e));
    }
    o["differences"] = std::move(differences);
    const RecordIdentity& id = line.identity;
    o["run"] = textOrNull(id.run.run);
    o["user"] = textOrNull(id.run.user);
    o["host"] = textOrNull(id.run.host);
    o["version"] = textOrNull(id.run.version);
    o["site_sha256"] = textOrNull(id.siteSha256);
    o["settings_sha256"] = textOrNull(id.settingsSha256);
    o["rom_sha256"] = textOrNull(id.romSha256);
    return o;
}

std::optional<RecordLine> ParseRecordLine(std::string_view text)
{
    auto read = ReadRecordLine(text);
    if (auto* line = std::get_if<RecordLine>(&read))
        return std::move(*line);
    return std::nullopt;
}

// Lines that do not parse are dropped without a sign, so the result may be shorter than the text
// and its indexes are not line numbers.
std::vector<RecordLine> ParseRecord(std::string_view text)
{
    std::vector<RecordLine> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view one = text.substr(0, end);
        if (auto line = ParseRecordLine(one))
            lines.push_back(std::move(*line));
        // The last line may lack its newline. Without this break, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would never end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Both versions must be known: "1.4" then "1.5" is a change, while "1.4" then an empty text is
// none, as nothing tells what the reader runs now.
std::optional<std::pair<std::string, std::string>> FirmwareChangeOf(const RecordLine& line)
{
    if (line.versionBefore.empty() || line.versionAfter.empty() ||
        line.versionBefore == line.versionAfter)
        return std::nullopt;
    return std::pair{line.versionBefore, line.versionAfter};
}

DoorStateTally::DoorStateTally(const Site& site)
{
    for (const SiteDoor& door : site.doors) {
        // Taken before the push_back below, the size is the position this door's state will get.
        index_.emplace(door.name, states_.size());
        DoorState state;
        state.door = door.name;
        state.group = door.group;
        state.port = door.resolvedPort;
        states_.push_back(std::move(state));
    }
}

void DoorStateTally::add(const RecordLine& line)
{
    // Doors that have left the site may still stand in the record; their lines are skipped.
    const auto at = index_.find(line.door);
    if (at == index_.end())
        return;
    DoorState& s = states_[at->second];
    // An intent returns early, so the last result, the reading and the changes stay those of
    // earlier outcomes. The next outcome clears the interruption.
    if (line.phase == RecordPhase::Intent) {
        // What the job was about to send may be on the reader, unstored.
        s.interrupted = true;
        // Keeps the earliest time: an intent at 10:00 followed by an outcome at 10:05 that was not
        // stored leaves 10:00.
        if (s.unstoredSince.empty())
            s.unstoredSince = line.time;
        return;
    }
    s.interrupted = false;
    // Only a confirmed store ends the unstored span. An outcome that did not ask about storing
    // neither starts nor ends one.
    if (line.stored == RecordStored::Yes)
        s.unstoredSince.clear();
    else if (line.stored != RecordStored::NotAsked && s.unstoredSince.empty())
        s.unstoredSince = line.time;
    s.hasResult = true;
    s.lastOk = line.ok;
    s.lastResult = line.result;
    s.lastCommand = line.command;
    s.lastTime = line.time;
    if (!line.port.empty())
        s.port = line.port;
    // Set anew by each outcome, whereas the members below keep the last successful comparison when
    // this one has none.
    s.latestReached = line.matches.has_value();
    if (line.matches) {
        s.reached = true;
        s.matches = line.matches;
        s.readAt = line.time;
        s.differences = line.differences;
        s.readSiteSha256 = line.identity.siteSha256;
        s.readSettingsSha256 = line.identity.settingsSha256;
    }
    // Falls back to the version before, so an outcome that gives only that one still updates the
    // version.
    const std::string& version =
        !line.versionAfter.empty() ? line.versionAfter : line.versionBefore;
    if (!version.empty()) {
        s.reached = true;
        s.version = version;
    }
    const auto flashed = FirmwareChangeOf(line);
    // Settings and firmware are replaced together, so both describe the same line: a later change
    // of settings alone empties the firmware pair. An outcome that changed nothing leaves them as
    // they were.
    if (!line.changes.empty() || flashed) {
        s.changedAt = line.time;
        s.lastChanges = line.changes;
        s.firmwareBefore = flashed ? flashed->first : std::string();
        s.firmwareAfter = flashed ? flashed->second : std::string();
    }
}

// Each door of the site gets a state, in the site's order, even when no line names it.
std::vector<DoorState> DoorStates(const Site& site, const std::vector<RecordLine>& record)
{
    DoorStateTally tally(site);
    for (const RecordLine& line : record)
        tally.add(line);
    return tally.states();
}

} // namespace vantrel
