/*
 * Puts what a door and its group should hold into one JSON value, then hashes that value's compact
 * text.
 */
#include "core/site_entry.h"

#include "core/site_record.h"

namespace vantrel {

using nlohmann::ordered_json;

ordered_json SiteEntryJson(const SiteDoor& door, const SiteGroup& group)
{
    // The ordered kind keeps members as inserted, so reordering or renaming one changes the digest
    // too.
    ordered_json entry = ordered_json::object();
    entry["door"] = door.name;
    entry["port"] = door.port;
    entry["group"] = group.name;
    entry["set"] = PatchJson(door.settings);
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
    // With the replace handler, bytes that are not UTF-8 become replacement characters; dump would
    // otherwise throw.
    return sha256(
        SiteEntryJson(door, group).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

} // namespace vantrel
