#include "core/door_standing.h"

namespace vantrel {

namespace {

DoorStanding standingAtLatestRead(const DoorState& state, const Site& site)
{
    if (state.readSiteSha256.empty() || site.sha256.empty())
        return DoorStanding::SiteNotRecorded;
    const SiteGroup* group = site.group(state.group);
    const bool settingsSame = group != nullptr && !state.readSettingsSha256.empty() &&
                              state.readSettingsSha256 == group->settingsSha256;
    if (state.readSiteSha256 != site.sha256 || !settingsSame)
        return DoorStanding::SiteChanged;
    return *state.matches ? DoorStanding::Matches : DoorStanding::Differs;
}

} // namespace

DoorJudgement JudgeDoor(const DoorState& state, const Site& site)
{
    if (!state.hasResult)
        return {DoorStanding::NeverReached, std::nullopt};
    std::optional<DoorStanding> atRead;
    if (state.matches)
        atRead = standingAtLatestRead(state, site);
    if (!state.latestReached)
        return {DoorStanding::NotReached, atRead};
    return {*atRead, std::nullopt};
}

std::vector<JudgedDoor> JudgeDoors(const Site& site, const std::vector<DoorState>& states)
{
    std::vector<JudgedDoor> out;
    out.reserve(states.size());
    for (const DoorState& state : states)
        out.push_back({state, JudgeDoor(state, site)});
    return out;
}

} // namespace vantrel
