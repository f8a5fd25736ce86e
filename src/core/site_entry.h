#pragma once
// What a door's entry in the site stands for, as one value: the door, its port as written,
// its own settings ("set"), its group with the group's settings as the settings file gave
// them, that file's digest, and the group's firmware (version and ROM digest). A saved plan keeps
// its digest, so that an apply of the plan sees a door whose entry was edited since, however the
// edit was made (the site file, an included file, the group's settings file, its ROM).

#include "core/site.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// The entry of `door` of `group`, members in a fixed order.
nlohmann::ordered_json SiteEntryJson(const SiteDoor& door, const SiteGroup& group);

// The SHA-256 (lower-case hexadecimal, by `sha256`) of SiteEntryJson's compact text.
std::string SiteEntrySha256(const SiteDoor& door, const SiteGroup& group,
                            const std::function<std::string(std::string_view bytes)>& sha256);

} // namespace vantrel
