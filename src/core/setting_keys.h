#pragma once
// The command key of every setting, the one table of them. The core speaks of settings
// by these keys; each front end names them for people, in its own language, from them.

#include "core/format_table.h"

#include <array>
#include <string_view>

namespace vantrel {

// The format and argument-list keys of the five families, in tab order.
inline constexpr std::array<std::string_view, kFamilyCount> kFormatKeys = {"ZFMT", "ZFME", "ZFMM",
                                                                           "ZFMH", "ZFMI"};
inline constexpr std::array<std::string_view, kFamilyCount> kArgumentKeys = {"ZARG", "ZARE", "ZARM",
                                                                             "ZARH", "ZARI"};
inline constexpr std::string_view kNoCardKey = "ZNOC";
inline constexpr std::string_view kWiegandKey = "ZWGD";
inline constexpr std::string_view kCompatibilityKey = "ZDIR";
inline constexpr std::string_view kByteOrderKey = "ZBOR";
inline constexpr std::string_view kVersionKey = "ZVER";
// The commands that are no setting: store what was set, report every setting.
inline constexpr std::string_view kSaveKey = "ZSAV";
inline constexpr std::string_view kReadAllKey = "ZGET";

// What a key stands for: the kind of setting and, for a format or an argument list, its
// card family.
struct SettingKeyMeaning
{
    enum class Kind {
        Format,
        Arguments,
        NoCard,
        Wiegand,
        Compatibility,
        ByteOrder,
        Version,
        Save,
        ReadAll,
        Unknown
    };
    Kind kind = Kind::Unknown;
    int family = -1;
};
SettingKeyMeaning MeaningOfKey(std::string_view key);

} // namespace vantrel
