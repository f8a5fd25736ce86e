#pragma once
// What apply says of one door, made from its job's outcome alone: already matching, what a
// dry run would do, or what was loaded, written, stored and read back, and where and why
// it stopped.

#include "cli/output/job_result.h"
#include "core/settings_differences.h"
#include "core/site.h"
#include "core/site_plan.h"

#include <QString>

#include <string>
#include <vector>

namespace vantrel::cli {

// How one door of `group` stood at its first read.
struct DoorReading
{
    vantrel::DoorPlan plan;
    std::vector<SettingDifference> differences; // the settings the plan writes
};
DoorReading readingOf(const ReaderSettings& held, const SiteGroup& group, const SiteDoor& door,
                      const std::string& testData, bool allowDowngrade = false);

// "firmware "1.06" -> "1.07"; format Mifare: "M:%08X" -> "%08X"": what the door would get,
// a setting of the door's own marked so.
QString changeText(const DoorReading& reading);
// "would get " and the change; "would downgrade firmware 1.09 -> 1.08; ..." for a
// downgrade.
QString wouldDoText(const DoorReading& reading);
// Why a door whose firmware would go back is left alone: "firmware 1.09 is newer than the
// group's 1.08; not downgraded without --allow-downgrade".
QString downgradeRefusedText(const vantrel::DoorPlan& plan);

struct ApplyDoor
{
    const SiteGroup* group = nullptr;
    const SiteDoor* door = nullptr;
    bool dryRun = false;
    std::string testData;
    // The record says the reader may hold settings not stored (an earlier apply cut after
    // its set commands, or interrupted): it is stored even when it matches.
    bool unstored = false;
    // apply --allow-downgrade: a firmware older than the reader's is loaded all the same.
    bool allowDowngrade = false;
};

PortResult applyPortResult(const DoorEnd& end, const ApplyDoor& door,
                           const InterruptAtEnd& interrupt);

} // namespace vantrel::cli
