#pragma once
// The per-family table of format strings and argument lists, with its defaults.
// Escape sequences stay as typed text here (backslash, r is two characters).

#include <array>
#include <string>
#include <string_view>

namespace vantrel {

// Index of a card family, in the order of the family tabs.
enum CardFamily : int { Default = 0, EmMarine = 1, Mifare = 2, Hid = 3, ICode = 4 };
inline constexpr int kFamilyCount = 5;

inline constexpr std::array<std::string_view, kFamilyCount> kFamilyCaptions = {
    "Default", "Em Marine", "Mifare", "HID", "iCode"};

inline constexpr std::string_view kDefaultFormat = R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)";
inline constexpr std::string_view kDefaultArguments = "b0 b1 b2 b3 b4 b5 b6 b7";
inline constexpr std::string_view kDefaultNoCard = R"(No Card\r\n)";
inline constexpr std::string_view kDefaultTestData = "11 22 33 44 55 66 77 88";

// Byte strings in the ANSI code page, indexed by CardFamily.
struct FormatTable
{
    std::array<std::string, kFamilyCount> formats{std::string(kDefaultFormat)};
    std::array<std::string, kFamilyCount> arguments{std::string(kDefaultArguments)};

    bool operator==(const FormatTable&) const = default;
};

} // namespace vantrel
