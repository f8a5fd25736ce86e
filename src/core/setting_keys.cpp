/*
 * Maps a command key to its kind of setting by exact, case-sensitive comparison with the key
 * constants.
 */
#include "core/setting_keys.h"

namespace vantrel {

SettingKeyMeaning MeaningOfKey(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    // The array index is the card family: "ZFMM" matches at k = 2 and gives {Format, 2}.
    for (int k = 0; k < kFamilyCount; ++k) {
        if (key == kFormatKeys[std::size_t(k)])
            return {Kind::Format, k};
        if (key == kArgumentKeys[std::size_t(k)])
            return {Kind::Arguments, k};
    }
    if (key == kNoCardKey)
        return {Kind::NoCard};
    if (key == kWiegandKey)
        return {Kind::Wiegand};
    if (key == kCompatibilityKey)
        return {Kind::Compatibility};
    if (key == kByteOrderKey)
        return {Kind::ByteOrder};
    if (key == kVersionKey)
        return {Kind::Version};
    if (key == kSaveKey)
        return {Kind::Save};
    if (key == kReadAllKey)
        return {Kind::ReadAll};
    // No match leaves kind Unknown and family -1.
    return {};
}

} // namespace vantrel
