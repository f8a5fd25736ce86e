/*
 * Lays a door's own settings over its group's and plans the work by comparing the result with what
 * the reader holds.
 */
#include "core/site_plan.h"

#include <algorithm>

namespace vantrel {

SettingsPatch DoorSettings(const SiteGroup& group, const SiteDoor& door)
{
    SettingsPatch wanted = group.settings;
    wanted.overrideWith(door.settings);
    return wanted;
}

bool IsDoorsOwnSetting(const SiteDoor& door, std::string_view key)
{
    const std::vector<std::string> own = PatchKeys(door.settings);
    return std::find(own.begin(), own.end(), key) != own.end();
}

void MarkDoorsOwn(std::vector<SettingDifference>& differences, const SiteDoor& door)
{
    for (SettingDifference& d : differences)
        d.doorsOwn = IsDoorsOwnSetting(door, d.key);
}

DoorPlan PlanDoor(const ReaderSettings& held, const SiteGroup& group, const SiteDoor& door,
                  bool allowDowngrade)
{
    DoorPlan plan;
    plan.versionHeld = held.version;
    // Without firmware in the group, the plan's defaults stand and nothing is loaded, whatever
    // version the reader reports.
    if (group.firmware) {
        plan.versionWanted = group.firmware->version;
        plan.firmware = held.version != group.firmware->version;
        plan.versionHeldIs = CompareFirmwareVersions(held.version, group.firmware->version);
        plan.downgradeAllowed = allowDowngrade || group.firmware->downgrade;
    }
    // Since the patch goes over the held settings, one that neither door nor group gives equals
    // its held value and cannot show up as a difference.
    plan.wanted = DoorSettings(group, door).appliedTo(held);
    plan.settings = DifferingSettings(plan.wanted, held);
    return plan;
}

} // namespace vantrel
