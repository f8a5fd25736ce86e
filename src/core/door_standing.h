#pragma once
// What the hand-over report may say of a door: a door is judged against the site as it was
// when the door was last read, so that an edit of the site file or of the group's settings
// since then is never passed off as "matches".

#include "core/site.h"
#include "core/site_record.h"

#include <optional>
#include <vector>

namespace vantrel {

enum class DoorStanding {
    Matches,         // read against the site as it is now, and held what it says
    Differs,         // read against the site as it is now, and held something else
    SiteChanged,     // read against a site file or group settings since edited
    SiteNotRecorded, // read by a writer that kept no digest of the site it judged against
    NotReached,      // the latest command could not read it
    NeverReached,    // no command has reached it
};

struct DoorJudgement
{
    DoorStanding standing = DoorStanding::NeverReached;
    // For a door not reached: what its latest read found, judged as above; nothing when no
    // command ever read it.
    std::optional<DoorStanding> lastKnown;
    bool operator==(const DoorJudgement&) const = default;
};

DoorJudgement JudgeDoor(const DoorState& state, const Site& site);

struct JudgedDoor
{
    DoorState state;
    DoorJudgement judgement;
};

// Each door's state judged, in the order of `states`.
std::vector<JudgedDoor> JudgeDoors(const Site& site, const std::vector<DoorState>& states);

} // namespace vantrel
