#include "core/settings_file.h"

#include "core/cfg_file.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace vantrel {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 7> kMembers = {
    kCfgQ7Member,  kCfgFormatsMember, kCfgArgumentsMember, kCfgNoCardMember,
    kJsonWiegand,  kJsonByteOrder,    kJsonVersion};
constexpr std::array<std::string_view, 3> kCfgOwnMembers = {kCfgQ7Member, kCfgFormatsMember,
                                                            kCfgArgumentsMember};
constexpr std::array<std::string_view, 3> kSettingsObjectOnlyMembers = {kJsonWiegand, kJsonByteOrder,
                                                                        kJsonVersion};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string inQuotes(std::string_view member)
{
    return "\"" + std::string(member) + "\"";
}

std::string memberList()
{
    std::string text;
    for (std::size_t i = 0; i < kMembers.size(); ++i)
        text += (i == 0 ? "" : ", ") + inQuotes(kMembers[i]);
    return text;
}

std::string wiegandChoices()
{
    std::string text;
    for (std::size_t i = 0; i < WiegandBitCounts.size(); ++i) {
        if (i > 0)
            text += i + 1 == WiegandBitCounts.size() ? " or " : ", ";
        text += std::to_string(WiegandBitCounts[i]);
    }
    return text;
}

std::string hexByte(char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(std::uint8_t(c)));
    return text;
}

// A text on its way to the reader: it must fit the code page (bytes the code page leaves
// undefined come as their C1 controls) and a command.
std::optional<std::string> ansiValue(std::u16string_view text, const std::string& what,
                                     std::string& problem)
{
    bool lossless = true;
    std::string bytes = toAnsiExact(text, &lossless);
    if (!lossless) {
        problem = what + " holds characters the reader's code page cannot hold";
        return std::nullopt;
    }
    if (bytes.size() > kMaxConfigValueBytes) {
        problem = what + " is " + std::to_string(bytes.size()) +
                  " bytes long; the reader takes at most " + std::to_string(kMaxConfigValueBytes);
        return std::nullopt;
    }
    return bytes;
}

std::string entryName(std::string_view member, int family)
{
    return inQuotes(member) + " entry " + std::to_string(family) + " (" +
           std::string(kFamilyCaptions[std::size_t(family)]) + ")";
}

bool fiveAnsiTexts(const std::array<std::u16string, kFamilyCount>& texts, std::string_view member,
                   std::array<std::optional<std::string>, kFamilyCount>& out, std::string& problem)
{
    for (int k = 0; k < kFamilyCount; ++k) {
        auto bytes = ansiValue(texts[std::size_t(k)], entryName(member, k), problem);
        if (!bytes)
            return false;
        out[std::size_t(k)] = std::move(*bytes);
    }
    return true;
}

std::string familyList()
{
    std::string text;
    for (std::size_t k = 0; k < kFamilyNames.size(); ++k)
        text += (k == 0 ? "" : ", ") + inQuotes(kFamilyNames[k]);
    return text;
}

// "formats": {"mifare": "..."}: the families named take their values, the others keep
// the reader's.
bool textsByFamily(const json& object, std::string_view member,
                   std::array<std::optional<std::string>, kFamilyCount>& out, std::string& problem)
{
    for (const auto& [name, value] : object.items()) {
        const auto family = std::find(kFamilyNames.begin(), kFamilyNames.end(), name);
        if (family == kFamilyNames.end()) {
            problem = inQuotes(member) + " names no card family " + inQuotes(name) + "; the families are " +
                      familyList();
            return false;
        }
        const auto k = int(family - kFamilyNames.begin());
        const std::string what = inQuotes(member) + " member " + inQuotes(name);
        if (!value.is_string()) {
            problem = what + " is not a text";
            return false;
        }
        auto bytes = ansiValue(fromUtf8(value.get_ref<const std::string&>()), what, problem);
        if (!bytes)
            return false;
        out[std::size_t(k)] = std::move(*bytes);
    }
    return true;
}

// A byte order as readers hold it and the window writes it: eight positions, each a digit
// or "_" for a cleared one.
bool isHeldByteOrder(std::string_view text)
{
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '_';
           });
}

// A whole number within the bit counts a reader can report; anything else, including
// numbers beyond any integer type, is no bit count at all.
std::optional<int> bitCountOf(const json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= std::uint64_t(kMaxReportedWiegandBits))
            return int(n);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && n <= kMaxReportedWiegandBits)
            return int(n);
    }
    return std::nullopt;
}

SettingsFileError syntaxError(const CfgError& error)
{
    if (error.kind == CfgError::Kind::TooLarge)
        return {"too large for a settings file"};
    if (error.line == 0)
        return {"not a JSON object of settings"};
    return {"line " + std::to_string(error.line) + ", column " + std::to_string(error.column) +
            ": not JSON: " + error.detail};
}

std::variant<SettingsPatch, SettingsFileError> fromCfgFile(std::string_view fileBytes)
{
    const CfgDecodeResult decoded = decodeCfg(fileBytes);
    if (const auto* refused = std::get_if<CfgError>(&decoded)) {
        switch (refused->kind) {
        case CfgError::Kind::NotWholeNumber:
            return SettingsFileError{inQuotes(refused->member) + " is not a whole number"};
        case CfgError::Kind::NotFiveTexts:
            return SettingsFileError{inQuotes(refused->member) + " must hold five texts"};
        case CfgError::Kind::NotText:
            return SettingsFileError{inQuotes(refused->member) + " is not a text"};
        default:
            return syntaxError(*refused);
        }
    }
    const CfgSettings& cfg = std::get<CfgSettings>(decoded);
    SettingsPatch patch;
    std::string problem;
    patch.compatibility = cfg.compatibilityMode;
    if (!fiveAnsiTexts(cfg.formats, kCfgFormatsMember, patch.formats, problem) ||
        !fiveAnsiTexts(cfg.arguments, kCfgArgumentsMember, patch.arguments, problem))
        return SettingsFileError{problem};
    // A CFG file leaves the member out for an empty text.
    patch.noCard = ansiValue(cfg.noCard, inQuotes(kCfgNoCardMember), problem);
    if (!patch.noCard)
        return SettingsFileError{problem};
    return patch;
}

std::variant<SettingsPatch, SettingsFileError> fromSettingsObject(const json& root)
{
    const auto member = [&root](std::string_view name) -> const json* {
        const auto it = root.find(name);
        return it == root.end() ? nullptr : &*it;
    };

    SettingsPatch patch;
    std::string problem;
    if (const json* q7 = member(kCfgQ7Member)) {
        patch.compatibility = cfgCompatibility(*q7);
        if (!patch.compatibility)
            return SettingsFileError{inQuotes(kCfgQ7Member) + " is not a whole number"};
    }
    for (const auto name : {kCfgFormatsMember, kCfgArgumentsMember}) {
        const json* value = member(name);
        if (!value)
            continue;
        auto& out = name == kCfgFormatsMember ? patch.formats : patch.arguments;
        if (value->is_object()) {
            if (!textsByFamily(*value, name, out, problem))
                return SettingsFileError{problem};
            continue;
        }
        const auto texts = cfgFiveTexts(*value);
        if (!texts)
            return SettingsFileError{inQuotes(name) +
                                     " must hold five texts, or an object of texts by card family (" +
                                     familyList() + ")"};
        if (!fiveAnsiTexts(*texts, name, out, problem))
            return SettingsFileError{problem};
    }
    if (const json* noCard = member(kCfgNoCardMember)) {
        if (!noCard->is_string())
            return SettingsFileError{inQuotes(kCfgNoCardMember) + " is not a text"};
        patch.noCard = ansiValue(fromUtf8(noCard->get_ref<const std::string&>()),
                                 inQuotes(kCfgNoCardMember), problem);
        if (!patch.noCard)
            return SettingsFileError{problem};
    }
    if (const json* wiegand = member(kJsonWiegand)) {
        const auto bits = bitCountOf(*wiegand);
        if (!bits || !WiegandIndexOf(*bits))
            return SettingsFileError{inQuotes(kJsonWiegand) + " must be a Wiegand bit count: " +
                                     wiegandChoices()};
        patch.wiegandBits = bits;
    }
    if (const json* byteOrder = member(kJsonByteOrder)) {
        if (!byteOrder->is_string() || !isHeldByteOrder(byteOrder->get_ref<const std::string&>()))
            return SettingsFileError{inQuotes(kJsonByteOrder) +
                                     " must be eight digits, \"_\" for a cleared position"};
        patch.byteOrder = byteOrder->get<std::string>();
    }
    return patch;
}

} // namespace

std::variant<SettingsPatch, SettingsFileError> ReadSettingsFile(std::string_view fileBytes)
{
    // The kind of file is told by its member names (plain ASCII in either encoding), so
    // the first reading takes the text as UTF-8 where it is UTF-8, else in the code page.
    std::vector<std::string> unknown;
    const SettingsObjectResult read =
        readSettingsObject(fileBytes,
                           {kMembers[0], kMembers[1], kMembers[2], kMembers[3], kMembers[4],
                            kMembers[5], kMembers[6]},
                           UnmarkedText::Utf8WhenValid, &unknown);
    if (const auto* refused = std::get_if<CfgError>(&read))
        return syntaxError(*refused);
    const json& root = std::get<json>(read);

    const auto holds = [&root](std::string_view name) { return root.contains(name); };
    const bool cfgFile = std::all_of(kCfgOwnMembers.begin(), kCfgOwnMembers.end(), holds) &&
                         std::none_of(kSettingsObjectOnlyMembers.begin(),
                                      kSettingsObjectOnlyMembers.end(), holds);
    if (cfgFile)
        return fromCfgFile(fileBytes);

    if (!unknown.empty())
        return SettingsFileError{"unknown member " + inQuotes(unknown.front()) +
                                 "; the known members are " + memberList()};
    // A settings object is UTF-8; only a CFG file may be in the code page.
    const bool utf16 = fileBytes.substr(0, 2) == "\xFF\xFE" || fileBytes.substr(0, 2) == "\xFE\xFF";
    if (!utf16) {
        const std::size_t start = fileBytes.substr(0, 3) == kUtf8Bom ? kUtf8Bom.size() : 0;
        if (const auto bad = firstNonUtf8Byte(fileBytes.substr(start)))
            return SettingsFileError{"byte offset " + std::to_string(start + *bad) + " (" +
                                     hexByte(fileBytes[start + *bad]) +
                                     ") is not UTF-8; a settings object is UTF-8 (only a CFG "
                                     "file may be in the code page)"};
    }
    return fromSettingsObject(root);
}

} // namespace vantrel
