#include "core/saved_plan.h"

#include "core/settings_file.h"
#include "core/site.h"
#include "core/site_record.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace vantrel {

namespace {

using nlohmann::ordered_json;

std::string dumped(const ordered_json& value, int indent = -1)
{
    return value.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

// The plan's reader: a fault found anywhere ends the reading, named by the member's path
// ("doors[2].held.version").
class PlanReading
{
public:
    [[noreturn]] static void fail(PlanFault::Kind kind, std::string member, std::string detail = {},
                                  std::string expected = {})
    {
        PlanFault fault;
        fault.kind = kind;
        fault.member = std::move(member);
        fault.detail = std::move(detail);
        fault.expected = std::move(expected);
        throw fault;
    }

    static std::string pathOf(const std::string& path, std::string_view name)
    {
        return path.empty() ? std::string(name) : path + "." + std::string(name);
    }

    static void onlyMembers(const ordered_json& object, const std::string& path,
                            std::initializer_list<std::string_view> known)
    {
        for (const auto& [name, value] : object.items())
            if (std::find(known.begin(), known.end(), name) == known.end())
                fail(PlanFault::Kind::UnknownMember, pathOf(path, name));
    }

    static const ordered_json& member(const ordered_json& object, const std::string& path,
                                      std::string_view name)
    {
        const auto found = object.find(std::string(name));
        if (found == object.end())
            fail(PlanFault::Kind::MissingMember, pathOf(path, name));
        return *found;
    }

    static const ordered_json& typed(const ordered_json& object, const std::string& path,
                                     std::string_view name, ordered_json::value_t type,
                                     const char* expected)
    {
        const ordered_json& value = member(object, path, name);
        if (value.type() != type)
            fail(PlanFault::Kind::WrongType, pathOf(path, name), {}, expected);
        return value;
    }

    static std::string text(const ordered_json& object, const std::string& path,
                            std::string_view name, bool mayBeEmpty = false)
    {
        std::string value =
            typed(object, path, name, ordered_json::value_t::string, "text").get<std::string>();
        if (value.empty() && !mayBeEmpty)
            fail(PlanFault::Kind::EmptyText, pathOf(path, name));
        return value;
    }

    static std::string digest(const ordered_json& object, const std::string& path,
                              std::string_view name)
    {
        std::string value = text(object, path, name, true);
        const bool hex = std::all_of(value.begin(), value.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
        if (value.size() != 64 || !hex)
            fail(PlanFault::Kind::NotDigest, pathOf(path, name));
        return value;
    }

    static const ordered_json& object(const ordered_json& parent, const std::string& path,
                                      std::string_view name)
    {
        return typed(parent, path, name, ordered_json::value_t::object, "object");
    }

    static const ordered_json& array(const ordered_json& parent, const std::string& path,
                                     std::string_view name)
    {
        return typed(parent, path, name, ordered_json::value_t::array, "array");
    }

    static bool boolean(const ordered_json& parent, const std::string& path, std::string_view name)
    {
        return typed(parent, path, name, ordered_json::value_t::boolean, "true or false")
            .get<bool>();
    }

    static std::string entryPath(const std::string& path, std::size_t index)
    {
        return path + "[" + std::to_string(index) + "]";
    }
};

// The format and its version, before anything else: a later format may hold other members.
void checkFormat(const ordered_json& top)
{
    const auto format = top.find(std::string("format"));
    if (format == top.end() || !format->is_string() || format->get<std::string>() != kPlanFormat)
        PlanReading::fail(PlanFault::Kind::NotAPlan, "format");
    const ordered_json& version = PlanReading::member(top, {}, "version");
    if (!version.is_number_integer() || version.get<long long>() < 1)
        PlanReading::fail(PlanFault::Kind::WrongType, "version", {}, "whole number from 1");
    if (version.get<long long>() > kPlanVersion) {
        PlanFault fault;
        fault.kind = PlanFault::Kind::NewerVersion;
        fault.member = "version";
        fault.version = version.get<long long>();
        throw fault;
    }
}

PlannedSetting settingOf(const ordered_json& entry, const std::string& path)
{
    if (!entry.is_object())
        PlanReading::fail(PlanFault::Kind::WrongType, path, {}, "object");
    PlanReading::onlyMembers(entry, path, {"key", "value"});
    PlannedSetting setting{PlanReading::text(entry, path, "key"),
                           PlanReading::member(entry, path, "value")};
    if (!SettingJsonPlaceOf(setting.key))
        PlanReading::fail(PlanFault::Kind::NotSetting, PlanReading::pathOf(path, "key"),
                          setting.key);
    if (!WithPlannedSettings(ReaderSettings{}, {setting}))
        PlanReading::fail(PlanFault::Kind::BadValue, PlanReading::pathOf(path, "value"),
                          setting.key);
    return setting;
}

PlannedDoor doorOf(const ordered_json& entry, const std::string& path)
{
    using R = PlanReading;
    if (!entry.is_object())
        R::fail(PlanFault::Kind::WrongType, path, {}, "object");
    R::onlyMembers(
        entry, path,
        {"door", "port", "group", "site_entry_sha256", "held", "set", "store", "firmware"});
    PlannedDoor door;
    door.name = R::text(entry, path, "door");
    // Taken as a door's name where names are given, never as a pattern, group or port.
    if (!IsSiteName(door.name))
        R::fail(PlanFault::Kind::NotDoorName, R::pathOf(path, "door"), door.name);
    door.port = R::text(entry, path, "port");
    door.group = R::text(entry, path, "group");
    door.siteEntrySha256 = R::digest(entry, path, "site_entry_sha256");
    const ordered_json& held = R::object(entry, path, "held");
    const std::string heldPath = R::pathOf(path, "held");
    R::onlyMembers(held, heldPath, {"settings_sha256", "version"});
    door.heldSettingsSha256 = R::digest(held, heldPath, "settings_sha256");
    door.heldVersion = R::text(held, heldPath, "version", true);
    const ordered_json& set = R::array(entry, path, "set");
    const std::string setPath = R::pathOf(path, "set");
    std::set<std::string, std::less<>> keys;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const std::string at = R::entryPath(setPath, i);
        door.set.push_back(settingOf(set[i], at));
        if (!keys.insert(door.set.back().key).second)
            R::fail(PlanFault::Kind::SettingTwice, at, door.set.back().key);
    }
    door.store = R::boolean(entry, path, "store");
    const ordered_json& firmware = R::member(entry, path, "firmware");
    if (!firmware.is_null()) {
        const std::string at = R::pathOf(path, "firmware");
        if (!firmware.is_object())
            R::fail(PlanFault::Kind::WrongType, at, {}, "object or null");
        R::onlyMembers(firmware, at, {"version", "rom_sha256"});
        door.firmware = PlannedFirmware{R::text(firmware, at, "version"),
                                        R::digest(firmware, at, "rom_sha256")};
    }
    return door;
}

void readBatches(const ordered_json& top, const std::set<std::string, std::less<>>& doors,
                 SavedPlan& plan)
{
    using R = PlanReading;
    const ordered_json& batches = R::array(top, {}, "batches");
    std::set<std::string, std::less<>> placed;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const std::string at = R::entryPath("batches", b);
        if (!batches[b].is_array())
            R::fail(PlanFault::Kind::WrongType, at, {}, "array");
        std::vector<std::string>& batch = plan.batches.emplace_back();
        for (std::size_t d = 0; d < batches[b].size(); ++d) {
            const ordered_json& name = batches[b][d];
            const std::string doorAt = R::entryPath(at, d);
            if (!name.is_string())
                R::fail(PlanFault::Kind::WrongType, doorAt, {}, "text");
            batch.push_back(name.get<std::string>());
            if (!doors.contains(batch.back()))
                R::fail(PlanFault::Kind::BatchUnknown, doorAt, batch.back());
            if (!placed.insert(batch.back()).second)
                R::fail(PlanFault::Kind::BatchTwice, doorAt, batch.back());
        }
    }
    for (const PlannedDoor& door : plan.doors)
        if (!placed.contains(door.name))
            R::fail(PlanFault::Kind::BatchMissing, "batches", door.name);
}

SavedPlan planOf(const ordered_json& top)
{
    using R = PlanReading;
    checkFormat(top);
    R::onlyMembers(top, {}, {"format", "version", "site", "made", "batches", "doors"});
    SavedPlan plan;
    const ordered_json& site = R::object(top, {}, "site");
    R::onlyMembers(site, "site", {"path", "sha256"});
    plan.sitePath = R::text(site, "site", "path");
    plan.siteSha256 = R::digest(site, "site", "sha256");
    const ordered_json& made = R::object(top, {}, "made");
    R::onlyMembers(made, "made", {"time", "run", "user", "host", "tool_version"});
    plan.madeAt = R::text(made, "made", "time");
    plan.madeBy = {R::text(made, "made", "run"), R::text(made, "made", "user", true),
                   R::text(made, "made", "host", true),
                   R::text(made, "made", "tool_version", true)};
    const ordered_json& doors = R::array(top, {}, "doors");
    if (doors.empty())
        R::fail(PlanFault::Kind::EmptyText, "doors");
    std::set<std::string, std::less<>> names;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const std::string at = R::entryPath("doors", i);
        plan.doors.push_back(doorOf(doors[i], at));
        if (!names.insert(plan.doors.back().name).second)
            R::fail(PlanFault::Kind::DoorTwice, at, plan.doors.back().name);
    }
    readBatches(top, names, plan);
    return plan;
}

} // namespace

const PlannedDoor* SavedPlan::door(std::string_view name) const
{
    const auto found = std::find_if(doors.begin(), doors.end(),
                                    [name](const PlannedDoor& d) { return d.name == name; });
    return found == doors.end() ? nullptr : &*found;
}

std::string PlanText(const SavedPlan& plan)
{
    ordered_json top = ordered_json::object();
    top["format"] = kPlanFormat;
    top["version"] = kPlanVersion;
    top["site"] = {{"path", plan.sitePath}, {"sha256", plan.siteSha256}};
    top["made"] = {{"time", plan.madeAt},
                   {"run", plan.madeBy.run},
                   {"user", plan.madeBy.user},
                   {"host", plan.madeBy.host},
                   {"tool_version", plan.madeBy.version}};
    top["batches"] = plan.batches;
    ordered_json doors = ordered_json::array();
    for (const PlannedDoor& door : plan.doors) {
        ordered_json d = ordered_json::object();
        d["door"] = door.name;
        d["port"] = door.port;
        d["group"] = door.group;
        d["site_entry_sha256"] = door.siteEntrySha256;
        d["held"] = {{"settings_sha256", door.heldSettingsSha256}, {"version", door.heldVersion}};
        ordered_json set = ordered_json::array();
        for (const PlannedSetting& setting : door.set)
            set.push_back({{"key", setting.key}, {"value", setting.value}});
        d["set"] = std::move(set);
        d["store"] = door.store;
        d["firmware"] = door.firmware ? ordered_json{{"version", door.firmware->version},
                                                     {"rom_sha256", door.firmware->romSha256}}
                                      : ordered_json(nullptr);
        doors.push_back(std::move(d));
    }
    top["doors"] = std::move(doors);
    return dumped(top, 2) + "\n";
}

std::variant<SavedPlan, PlanFault> ReadPlan(std::string_view text)
{
    if (text.size() > kMaxPlanBytes) {
        PlanFault fault;
        fault.kind = PlanFault::Kind::TooLarge;
        return fault;
    }
    ordered_json top;
    try {
        top = ordered_json::parse(text);
    } catch (const ordered_json::parse_error& e) {
        PlanFault fault;
        fault.kind = PlanFault::Kind::NotJson;
        fault.detail = e.what();
        return fault;
    }
    if (!top.is_object()) {
        PlanFault fault;
        fault.kind = PlanFault::Kind::NotAPlan;
        return fault;
    }
    try {
        return planOf(top);
    } catch (const PlanFault& fault) {
        return fault;
    }
}

std::optional<ReaderSettings> WithPlannedSettings(ReaderSettings base,
                                                  const std::vector<PlannedSetting>& set)
{
    // Through the settings object's own reader, so that a plan's value is taken exactly as
    // a settings file's would be (and refused where it would be).
    ordered_json object = ToJson(base);
    for (const PlannedSetting& setting : set) {
        const auto place = SettingJsonPlaceOf(setting.key);
        if (!place)
            return std::nullopt;
        ordered_json& member = object[place->member];
        (place->entry >= 0 ? member[std::size_t(place->entry)] : member) = setting.value;
    }
    auto read = ReadSettingsFile(dumped(object));
    if (const auto* patch = std::get_if<SettingsPatch>(&read))
        return patch->appliedTo(std::move(base));
    return std::nullopt;
}

PlannedDoor PlannedDoorOf(const ReaderSettings& wanted, const std::vector<std::string>& keys,
                          bool store, std::optional<PlannedFirmware> firmware)
{
    PlannedDoor door;
    for (const std::string& key : keys)
        door.set.push_back({key, SettingJsonValue(wanted, key)});
    door.store = store;
    door.firmware = std::move(firmware);
    return door;
}

ReaderDrift DriftOf(const PlannedDoor& door, std::string_view heldSettingsSha256,
                    std::string_view heldVersion)
{
    ReaderDrift drift;
    drift.settings = heldSettingsSha256 != door.heldSettingsSha256;
    drift.version = heldVersion != door.heldVersion;
    if (drift.version)
        drift.versionNow = std::string(heldVersion);
    return drift;
}

} // namespace vantrel
