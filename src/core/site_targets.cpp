#include "core/site.h"

#include "core/port_address.h"

#include <algorithm>
#include <set>

namespace vantrel {

namespace {

constexpr std::string_view kAllDoors = "@all";
constexpr std::string_view kFailedDoors = "@failed";
constexpr char kExclusionMark = '!';

bool isPortName(std::string_view name)
{
    return name.find('/') != std::string_view::npos ||
           name.find(kSchemeMark) != std::string_view::npos;
}

std::vector<std::string> doorNames(const Site& site)
{
    std::vector<std::string> names;
    for (const SiteDoor& d : site.doors)
        names.push_back(d.name);
    return names;
}

// A pattern like the one typed that matches some door: its letters before the first
// wildcard put right ("lobyb-*" to "lobby-*").
std::string nearestPattern(const Site& site, const std::string& pattern)
{
    const std::string literal = pattern.substr(0, pattern.find_first_of("*?["));
    if (literal.empty())
        return {};
    std::vector<std::string> beginnings;
    for (const SiteDoor& d : site.doors)
        if (d.name.size() >= literal.size())
            beginnings.push_back(d.name.substr(0, literal.size()));
    const auto near = NearestName(literal, beginnings);
    if (!near)
        return {};
    std::string suggested = *near + pattern.substr(literal.size());
    for (const SiteDoor& d : site.doors)
        if (MatchesShellPattern(suggested, d.name))
            return suggested;
    return {};
}

// The doors one name stands for, in the site's order (a port not of the site: none, and
// `port` set), or the fault of a name that stands for none.
std::variant<std::vector<const SiteDoor*>, TargetFault>
doorsNamed(const Site& site, const std::string& name, const std::vector<std::string>& failed,
           std::string* port)
{
    std::vector<const SiteDoor*> doors;
    if (isPortName(name)) {
        // A port named as it is: still the door's when the site has it.
        if (const SiteDoor* door = site.doorOnPort(name))
            doors.push_back(door);
        else
            *port = name;
        return doors;
    }
    const auto every = [&](const auto& taken) {
        for (const SiteDoor& door : site.doors)
            if (taken(door))
                doors.push_back(&door);
    };
    if (name == kAllDoors) {
        every([](const SiteDoor&) { return true; });
        return doors;
    }
    if (name == kFailedDoors) {
        every([&](const SiteDoor& d) {
            return std::find(failed.begin(), failed.end(), d.name) != failed.end();
        });
        if (doors.empty())
            return TargetFault{TargetFault::Kind::NoFailedDoor, name, {}};
        return doors;
    }
    if (!name.empty() && name.front() == '@') {
        const std::string groupName = name.substr(1);
        if (!site.group(groupName)) {
            std::vector<std::string> groups{"all", "failed"};
            for (const SiteGroup& g : site.groups)
                groups.push_back(g.name);
            const auto near = NearestName(groupName, groups);
            return TargetFault{TargetFault::Kind::UnknownGroup, name, near ? "@" + *near : ""};
        }
        every([&](const SiteDoor& d) { return d.group == groupName; });
        if (doors.empty())
            return TargetFault{TargetFault::Kind::EmptyGroup, name, {}};
        return doors;
    }
    if (IsShellPattern(name)) {
        every([&](const SiteDoor& d) { return MatchesShellPattern(name, d.name); });
        if (doors.empty())
            return TargetFault{TargetFault::Kind::NoMatch, name, nearestPattern(site, name)};
        return doors;
    }
    if (const SiteDoor* door = site.door(name)) {
        doors.push_back(door);
        return doors;
    }
    const auto near = NearestName(name, doorNames(site));
    return TargetFault{TargetFault::Kind::UnknownDoor, name, near.value_or("")};
}

} // namespace

std::variant<std::vector<SiteTarget>, TargetFault> ResolveTargets(const Site& site,
                                                                  const TargetChoice& choice)
{
    std::vector<std::string> included;
    std::vector<std::string> excluded = choice.excluded;
    for (const std::string& name : choice.names) {
        if (!name.empty() && name.front() == kExclusionMark)
            excluded.push_back(name.substr(1));
        else
            included.push_back(name);
    }
    std::set<const SiteDoor*> left;
    std::set<std::string> portsLeft;
    for (const std::string& name : excluded) {
        std::string port;
        auto doors = doorsNamed(site, name, choice.failed, &port);
        if (auto* fault = std::get_if<TargetFault>(&doors)) {
            // Nothing failed: then nothing is left out for it.
            if (fault->kind == TargetFault::Kind::NoFailedDoor)
                continue;
            return *fault;
        }
        for (const SiteDoor* door : std::get<std::vector<const SiteDoor*>>(doors))
            left.insert(door);
        if (!port.empty())
            portsLeft.insert(port);
    }
    std::vector<SiteTarget> targets;
    std::set<const SiteDoor*> taken;
    for (const std::string& name : included) {
        std::string port;
        auto doors = doorsNamed(site, name, choice.failed, &port);
        if (auto* fault = std::get_if<TargetFault>(&doors))
            return *fault;
        for (const SiteDoor* door : std::get<std::vector<const SiteDoor*>>(doors))
            if (!left.count(door) && taken.insert(door).second)
                targets.push_back({door->resolvedPort, door});
        if (!port.empty() && !portsLeft.count(port))
            targets.push_back({port, nullptr});
    }
    if (targets.empty() && !included.empty() && !excluded.empty())
        return TargetFault{TargetFault::Kind::AllExcluded, included.front(), {}};
    return targets;
}

std::variant<std::vector<SiteTarget>, TargetFault>
ResolveTargets(const Site& site, const std::vector<std::string>& names)
{
    return ResolveTargets(site, TargetChoice{names, {}, {}});
}

bool ChoosesFailedDoors(const TargetChoice& choice)
{
    const auto failed = [](const std::string& name) {
        return name == kFailedDoors || (name.size() > 1 && name.front() == kExclusionMark &&
                                        name.substr(1) == kFailedDoors);
    };
    return std::any_of(choice.names.begin(), choice.names.end(), failed) ||
           std::any_of(choice.excluded.begin(), choice.excluded.end(), failed);
}

} // namespace vantrel
