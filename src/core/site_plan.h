#pragma once
// What bringing one door to what the site says for it takes, as data: whether its firmware
// must be loaded first, and which settings differ (only those are written). `apply
// --dry-run` shows it, `apply` carries it out.

#include "core/firmware_version.h"
#include "core/reader_settings.h"
#include "core/settings_differences.h"
#include "core/site.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The settings a door should hold: its group's, with the door's own ("set") over them. The
// one place that says so: apply and its dry run, audit, the record, the report and the
// window all take a door's wanted settings from here.
SettingsPatch DoorSettings(const SiteGroup& group, const SiteDoor& door);

// Whether the door gives setting `key` ("ZWGD") itself, over its group's.
bool IsDoorsOwnSetting(const SiteDoor& door, std::string_view key);

// Marks each difference whose wanted value is the door's own.
void MarkDoorsOwn(std::vector<SettingDifference>& differences, const SiteDoor& door);

struct DoorPlan
{
    // The reader reports another version than the group's firmware names.
    bool firmware = false;
    std::string versionHeld;
    std::string versionWanted; // empty when the group names no firmware
    // How the reader's version stands against the group's: a newer one, or one of no
    // known order, is loaded over only when allowed (the group or the command says so).
    VersionOrder versionHeldIs = VersionOrder::Same;
    bool downgradeAllowed = false;
    // The reader's settings with the door's applied (DoorSettings): a member they leave out
    // stays as the reader holds it.
    ReaderSettings wanted;
    // The keys of the settings that differ, in the order of writing ("ZFMM", "ZWGD").
    std::vector<std::string> settings;

    bool nothingToDo() const { return !firmware && settings.empty(); }
    bool downgrade() const
    {
        return firmware &&
               (versionHeldIs == VersionOrder::Newer || versionHeldIs == VersionOrder::Unordered);
    }
    // Nothing is sent to such a door: the firmware it would get may be older than its own.
    bool downgradeRefused() const { return downgrade() && !downgradeAllowed; }
    bool loadsFirmware() const { return firmware && !downgradeRefused(); }
};

// The plan for a reader that holds `held`, of `door` in `group`; `allowDowngrade` (the
// command's leave) allows a downgrade as the group's firmware may.
DoorPlan PlanDoor(const ReaderSettings& held, const SiteGroup& group, const SiteDoor& door,
                  bool allowDowngrade = false);

} // namespace vantrel
