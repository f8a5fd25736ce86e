#include "core/site_plan.h"

namespace vantrel {

DoorPlan PlanDoor(const ReaderSettings& held, const SiteGroup& group, bool allowDowngrade)
{
    DoorPlan plan;
    plan.versionHeld = held.version;
    if (group.firmware) {
        plan.versionWanted = group.firmware->version;
        plan.firmware = held.version != group.firmware->version;
        plan.versionHeldIs = CompareFirmwareVersions(held.version, group.firmware->version);
        plan.downgradeAllowed = allowDowngrade || group.firmware->downgrade;
    }
    plan.wanted = group.settings.appliedTo(held);
    plan.settings = DifferingSettings(plan.wanted, held);
    return plan;
}

} // namespace vantrel
