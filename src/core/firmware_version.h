#pragma once
// The order of firmware versions, so that loading an older firmware over a newer one is
// known for what it is. Versions are numeric and dotted ("1.09", "2.0.13"), each part
// compared as a number (1.10 is newer than 1.9), a missing part counting as 0; a label in
// front of the number ("VR7 1.06") orders only against the same label. Any other text
// ("VR-SIM 1.0" against "1.07", "beta") has no order: whether it is older or newer is
// unknown.

#include <string_view>

namespace vantrel {

enum class VersionOrder { Older, Same, Newer, Unordered };

// How `version` stands against `other`: Newer when `version` is the later one.
VersionOrder CompareFirmwareVersions(std::string_view version, std::string_view other);

} // namespace vantrel
