#include "core/site_record.h"

#include "core/cfg_file.h"
#include "core/setting_keys.h"

#include <array>
#include <map>

namespace vantrel {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string textOf(const json& object, const char* member)
{
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

ordered_json SettingJsonValue(const ReaderSettings& settings, std::string_view key)
{
    const ordered_json all = ToJson(settings);
    for (int k = 0; k < kFamilyCount; ++k) {
        if (key == kFormatKeys[std::size_t(k)])
            return all[std::string(kCfgFormatsMember)][std::size_t(k)];
        if (key == kArgumentKeys[std::size_t(k)])
            return all[std::string(kCfgArgumentsMember)][std::size_t(k)];
    }
    if (key == "ZNOC")
        return all[std::string(kCfgNoCardMember)];
    if (key == "ZWGD")
        return all[std::string(kJsonWiegand)];
    if (key == "ZDIR")
        return all[std::string(kCfgQ7Member)];
    if (key == "ZBOR")
        return all[std::string(kJsonByteOrder)];
    return nullptr;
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
    o["door"] = line.door;
    o["port"] = line.port;
    o["group"] = line.group;
    o["ok"] = line.ok;
    o["result"] = line.result;
    o["matches"] = line.matches ? ordered_json(*line.matches) : ordered_json(nullptr);
    o["version_before"] =
        line.versionBefore.empty() ? ordered_json(nullptr) : ordered_json(line.versionBefore);
    o["version_after"] =
        line.versionAfter.empty() ? ordered_json(nullptr) : ordered_json(line.versionAfter);
    ordered_json changes = ordered_json::array();
    for (const RecordChange& c : line.changes) {
        ordered_json e = entry(c.key);
        e["before"] = c.before;
        e["after"] = c.after;
        changes.push_back(std::move(e));
    }
    o["changes"] = std::move(changes);
    ordered_json differences = ordered_json::array();
    for (const RecordDifference& d : line.differences) {
        ordered_json e = entry(d.key);
        e["held"] = d.held;
        e["wanted"] = d.wanted;
        differences.push_back(std::move(e));
    }
    o["differences"] = std::move(differences);
    return o;
}

std::optional<RecordLine> ParseRecordLine(std::string_view text)
{
    const ordered_json o = ordered_json::parse(text, nullptr, false);
    if (!o.is_object() || !o.contains("door") || !o["door"].is_string() || !o.contains("time"))
        return std::nullopt;
    RecordLine line;
    line.time = textOf(o, "time");
    line.command = textOf(o, "command");
    line.door = textOf(o, "door");
    line.port = textOf(o, "port");
    line.group = textOf(o, "group");
    line.result = textOf(o, "result");
    line.ok = o.value("ok", false) == true;
    if (o.contains("matches") && o["matches"].is_boolean())
        line.matches = o["matches"].get<bool>();
    line.versionBefore = textOf(o, "version_before");
    line.versionAfter = textOf(o, "version_after");
    if (o.contains("changes") && o["changes"].is_array())
        for (const auto& c : o["changes"])
            if (c.is_object())
                line.changes.push_back({textOf(c, "key"), c.value("before", ordered_json()),
                                        c.value("after", ordered_json())});
    if (o.contains("differences") && o["differences"].is_array())
        for (const auto& d : o["differences"])
            if (d.is_object())
                line.differences.push_back({textOf(d, "key"), d.value("held", ordered_json()),
                                            d.value("wanted", ordered_json())});
    return line;
}

std::vector<RecordLine> ParseRecord(std::string_view text)
{
    std::vector<RecordLine> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view one = text.substr(0, end);
        if (auto line = ParseRecordLine(one))
            lines.push_back(std::move(*line));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<DoorState> DoorStates(const Site& site, const std::vector<RecordLine>& record)
{
    std::map<std::string, std::size_t> index;
    std::vector<DoorState> states;
    for (const SiteDoor& door : site.doors) {
        index[door.name] = states.size();
        DoorState state;
        state.door = door.name;
        state.group = door.group;
        state.port = door.resolvedPort;
        states.push_back(std::move(state));
    }
    for (const RecordLine& line : record) {
        const auto at = index.find(line.door);
        if (at == index.end())
            continue;
        DoorState& s = states[at->second];
        s.hasResult = true;
        s.lastOk = line.ok;
        s.lastResult = line.result;
        s.lastCommand = line.command;
        s.lastTime = line.time;
        if (!line.port.empty())
            s.port = line.port;
        if (line.matches) {
            s.reached = true;
            s.matches = line.matches;
            s.readAt = line.time;
            s.differences = line.differences;
        }
        const std::string& version =
            !line.versionAfter.empty() ? line.versionAfter : line.versionBefore;
        if (!version.empty()) {
            s.reached = true;
            s.version = version;
        }
        const bool flashed = !line.versionBefore.empty() && !line.versionAfter.empty() &&
                             line.versionBefore != line.versionAfter;
        if (!line.changes.empty() || flashed) {
            s.changedAt = line.time;
            s.lastChanges = line.changes;
            s.firmwareBefore = flashed ? line.versionBefore : std::string();
            s.firmwareAfter = flashed ? line.versionAfter : std::string();
        }
    }
    return states;
}

} // namespace vantrel
