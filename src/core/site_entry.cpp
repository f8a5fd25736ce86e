#include "core/site_entry.h"

#include "core/setting_keys.h"
#include "core/site_record.h"

namespace vantrel {

namespace {

using nlohmann::ordered_json;

bool patchGives(const SettingsPatch& patch, std::string_view key)
{
    for (int k = 0; k < kFamilyCount; ++k) {
        if (key == kFormatKeys[std::size_t(k)])
            return patch.formats[std::size_t(k)].has_value();
        if (key == kArgumentKeys[std::size_t(k)])
            return patch.arguments[std::size_t(k)].has_value();
    }
    if (key == kNoCardKey)
        return patch.noCard.has_value();
    if (key == kWiegandKey)
        return patch.wiegandBits.has_value();
    if (key == kCompatibilityKey)
        return patch.compatibility.has_value();
    if (key == kByteOrderKey)
        return patch.byteOrder.has_value();
    return false;
}

} // namespace

ordered_json PatchJson(const SettingsPatch& patch)
{
    // The patch over any base gives its own values.
    const ReaderSettings applied = patch.appliedTo(ReaderSettings{});
    ordered_json object = ordered_json::object();
    for (std::string_view key : kFormatKeys)
        if (patchGives(patch, key))
            object[std::string(key)] = SettingJsonValue(applied, key);
    for (std::string_view key : kArgumentKeys)
        if (patchGives(patch, key))
            object[std::string(key)] = SettingJsonValue(applied, key);
    for (std::string_view key : {kNoCardKey, kWiegandKey, kCompatibilityKey, kByteOrderKey})
        if (patchGives(patch, key))
            object[std::string(key)] = SettingJsonValue(applied, key);
    return object;
}

ordered_json SiteEntryJson(const SiteDoor& door, const SiteGroup& group)
{
    ordered_json entry = ordered_json::object();
    entry["door"] = door.name;
    entry["port"] = door.port;
    entry["group"] = group.name;
    entry["settings"] = PatchJson(group.settings);
    entry["settings_sha256"] = group.settingsSha256;
    if (group.firmware)
        entry["firmware"] = {{"version", group.firmware->version},
                             {"rom_sha256", group.firmware->imageSha256}};
    else
        entry["firmware"] = nullptr;
    return entry;
}

std::string SiteEntrySha256(const SiteDoor& door, const SiteGroup& group,
                            const std::function<std::string(std::string_view bytes)>& sha256)
{
    return sha256(
        SiteEntryJson(door, group).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

} // namespace vantrel
