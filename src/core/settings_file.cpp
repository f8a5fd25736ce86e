/*
 * Turns the bytes of a settings file, or a JSON object already parsed, into either a SettingsPatch
 * or the first fault met. ReadSettingsFile parses once to learn the member names, then sends the
 * raw bytes down the CFG path or the parsed object down the settings object path, where
 * ReadSettingsObject also joins. On both paths texts pass through ansiValue, so a patch holds code
 * page bytes within the command limit. Helpers report through a `problem` argument that means
 * something only when they fail, and a patch half filled by then is dropped.
 */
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

constexpr const auto& kMembers = kSettingsFileMembers;
constexpr std::array<std::string_view, 3> kCfgOwnMembers = {kCfgQ7Member, kCfgFormatsMember,
                                                            kCfgArgumentsMember};
constexpr std::array<std::string_view, 3> kSettingsObjectOnlyMembers = {
    kJsonWiegand, kJsonByteOrder, kJsonVersion};

// A text on its way to the reader: it must fit the code page (bytes the code page leaves
// undefined come as their C1 controls) and a command.
SettingsFileError refusal(SettingsFileError::Kind kind, std::string_view member = {},
                          int entry = -1)
{
    SettingsFileError error;
    error.kind = kind;
    error.member = std::string(member);
    error.entry = entry;
    return error;
}

// The code page is checked before the length, so a text with both faults is reported as
// NotInCodePage. The limit counts converted bytes, and a text of exactly kMaxConfigValueBytes
// passes. An `entry` of -1 stands for a member that has no entries.
std::optional<std::string> ansiValue(std::u16string_view text, std::string_view member, int entry,
                                     SettingsFileError& problem)
{
    bool lossless = true;
    std::string bytes = toAnsiExact(text, &lossless);
    if (!lossless) {
        problem = refusal(SettingsFileError::Kind::NotInCodePage, member, entry);
        return std::nullopt;
    }
    if (bytes.size() > kMaxConfigValueBytes) {
        problem = refusal(SettingsFileError::Kind::TooLong, member, entry);
        problem.bytes = bytes.size();
        problem.limit = kMaxConfigValueBytes;
        return std::nullopt;
    }
    return bytes;
}

// The position in the list is also the family's number. Texts before a bad one are already in
// `out` when this returns false, so a caller must not use the patch then.
bool fiveAnsiTexts(const std::array<std::u16string, kFamilyCount>& texts, std::string_view member,
                   std::array<std::optional<std::string>, kFamilyCount>& out,
                   SettingsFileError& problem)
{
    for (int k = 0; k < kFamilyCount; ++k) {
        auto bytes = ansiValue(texts[std::size_t(k)], member, k, problem);
        if (!bytes)
            return false;
        out[std::size_t(k)] = std::move(*bytes);
    }
    return true;
}

// "formats": {"mifare": "..."}: the families named take their values, the others keep
// the reader's. A fault names the family as the object does.
bool textsByFamily(const json& object, std::string_view member,
                   std::array<std::optional<std::string>, kFamilyCount>& out,
                   SettingsFileError& problem)
{
    // nlohmann::json keeps members sorted by name, so of several faults the one reported comes
    // first by name, not by place in the file.
    for (const auto& [name, value] : object.items()) {
        const auto family = std::find(kFamilyNames.begin(), kFamilyNames.end(), name);
        if (family == kFamilyNames.end()) {
            problem = refusal(SettingsFileError::Kind::UnknownFamily, member);
            problem.family = name;
            return false;
        }
        // The position in kFamilyNames serves as the entry, so an object and a list of five texts
        // fill the same slots.
        const auto k = int(family - kFamilyNames.begin());
        // get_ref below throws on any other type, so this test has to come first.
        if (!value.is_string()) {
            problem = refusal(SettingsFileError::Kind::NotText, member, k);
            problem.family = name;
            return false;
        }
        auto bytes = ansiValue(fromUtf8(value.get_ref<const std::string&>()), member, k, problem);
        // ansiValue has filled in the member and entry; only the family's name is still to be
        // added.
        if (!bytes) {
            problem.family = name;
            return false;
        }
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
    // This test comes first because is_number_integer is true of unsigned numbers too. The
    // comparison is made at full width before narrowing: 4294967322 cast to int first would
    // commonly pass as 26.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= std::uint64_t(kMaxReportedWiegandBits))
            return int(n);
        return std::nullopt;
    }
    // Negative numbers land here, and so do values built from a signed integer in code, such as
    // those converted from TOML. A float such as 26.0 matches neither branch and is refused.
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && n <= kMaxReportedWiegandBits)
            return int(n);
    }
    return std::nullopt;
}

SettingsFileError syntaxError(const CfgError& error)
{
    // The kind is tested before the line, so a file that is too large is never called "no object",
    // whatever its line number is.
    if (error.kind == CfgError::Kind::TooLarge)
        return refusal(SettingsFileError::Kind::TooLarge);
    if (error.line == 0)
        return refusal(SettingsFileError::Kind::NotJsonObject);
    SettingsFileError notJson = refusal(SettingsFileError::Kind::NotJson);
    notJson.line = error.line;
    notJson.column = error.column;
    notJson.detail = error.detail;
    return notJson;
}

// Decodes the raw bytes afresh instead of taking the object already parsed, because that reading
// prefers UTF-8. The bytes C3 A9 would be one character there, but are two in a single-byte code
// page.
std::variant<SettingsPatch, SettingsFileError> fromCfgFile(std::string_view fileBytes)
{
    const CfgDecodeResult decoded = decodeCfg(fileBytes);
    if (const auto* refused = std::get_if<CfgError>(&decoded)) {
        switch (refused->kind) {
        case CfgError::Kind::NotWholeNumber:
            return refusal(SettingsFileError::Kind::NotWholeNumber, refused->member);
        case CfgError::Kind::NotFiveTexts:
            return refusal(SettingsFileError::Kind::NotFiveTexts, refused->member);
        case CfgError::Kind::NotText:
            return refusal(SettingsFileError::Kind::NotText, refused->member);
        default:
            return syntaxError(*refused);
        }
    }
    const CfgSettings& cfg = std::get<CfgSettings>(decoded);
    SettingsPatch patch;
    SettingsFileError problem;
    patch.compatibility = cfg.compatibilityMode;
    // The || stops at the first failure, so a fault in the formats is not overwritten by one in
    // the arguments.
    if (!fiveAnsiTexts(cfg.formats, kCfgFormatsMember, patch.formats, problem) ||
        !fiveAnsiTexts(cfg.arguments, kCfgArgumentsMember, patch.arguments, problem))
        return problem;
    // A CFG file leaves the member out for an empty text.
    patch.noCard = ansiValue(cfg.noCard, kCfgNoCardMember, -1, problem);
    // Tests whether there is a value, not whether it is empty: an empty text is a valid setting
    // and stays in the patch.
    if (!patch.noCard)
        return problem;
    return patch;
}

// Callers must have refused unknown members already, since only known names are looked up here.
// "version" is accepted but never read, so it has no effect on the patch.
std::variant<SettingsPatch, SettingsFileError> fromSettingsObject(const json& root)
{
    // A member that is present but null gives a non-null pointer, so it is checked and refused
    // like any wrong type, not treated as left out.
    const auto member = [&root](std::string_view name) -> const json* {
        const auto it = root.find(name);
        return it == root.end() ? nullptr : &*it;
    };

    SettingsPatch patch;
    SettingsFileError problem;
    if (const json* q7 = member(kCfgQ7Member)) {
        patch.compatibility = cfgCompatibility(*q7);
        if (!patch.compatibility)
            return refusal(SettingsFileError::Kind::NotWholeNumber, kCfgQ7Member);
    }
    for (const auto name : {kCfgFormatsMember, kCfgArgumentsMember}) {
        const json* value = member(name);
        if (!value)
            continue;
        auto& out = name == kCfgFormatsMember ? patch.formats : patch.arguments;
        // An empty object passes and sets nothing.
        if (value->is_object()) {
            if (!textsByFamily(*value, name, out, problem))
                return problem;
            continue;
        }
        const auto texts = cfgFiveTexts(*value);
        if (!texts)
            return refusal(SettingsFileError::Kind::NotFamilyTexts, name);
        if (!fiveAnsiTexts(*texts, name, out, problem))
            return problem;
    }
    if (const json* noCard = member(kCfgNoCardMember)) {
        if (!noCard->is_string())
            return refusal(SettingsFileError::Kind::NotText, kCfgNoCardMember);
        patch.noCard = ansiValue(fromUtf8(noCard->get_ref<const std::string&>()), kCfgNoCardMember,
                                 -1, problem);
        if (!patch.noCard)
            return problem;
    }
    if (const json* wiegand = member(kJsonWiegand)) {
        const auto bits = bitCountOf(*wiegand);
        // The range is checked first, so WiegandIndexOf is asked only about counts from 0 to
        // kMaxReportedWiegandBits.
        if (!bits || !WiegandIndexOf(*bits))
            return refusal(SettingsFileError::Kind::NotWiegandBits, kJsonWiegand);
        patch.wiegandBits = bits;
    }
    if (const json* byteOrder = member(kJsonByteOrder)) {
        if (!byteOrder->is_string() || !isHeldByteOrder(byteOrder->get_ref<const std::string&>()))
            return refusal(SettingsFileError::Kind::NotByteOrder, kJsonByteOrder);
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
    // The names are listed by index, so a member added to kSettingsFileMembers must be added here
    // as well. Unknown names are collected, not refused at once, because the kind of file has to
    // be settled first.
    const SettingsObjectResult read = readSettingsObject(
        fileBytes,
        {kMembers[0], kMembers[1], kMembers[2], kMembers[3], kMembers[4], kMembers[5], kMembers[6]},
        UnmarkedText::Utf8WhenValid, &unknown);
    if (const auto* refused = std::get_if<CfgError>(&read))
        return syntaxError(*refused);
    const json& root = std::get<json>(read);

    const auto holds = [&root](std::string_view name) { return root.contains(name); };
    const bool cfgFile =
        std::all_of(kCfgOwnMembers.begin(), kCfgOwnMembers.end(), holds) &&
        std::none_of(kSettingsObjectOnlyMembers.begin(), kSettingsObjectOnlyMembers.end(), holds);
    if (cfgFile)
        return fromCfgFile(fileBytes);

    if (!unknown.empty())
        return refusal(SettingsFileError::Kind::UnknownMember, unknown.front());
    // A settings object is UTF-8; only a CFG file may be in the code page.
    const bool utf16 = fileBytes.substr(0, 2) == "\xFF\xFE" || fileBytes.substr(0, 2) == "\xFE\xFF";
    // UTF-16 text is exempt because its byte-order mark alone, FF and FE, can never occur in
    // UTF-8. The raw bytes are checked since the parse above accepts text that is not UTF-8.
    if (!utf16) {
        // The mark is skipped for the check but counted in the reported offset: a bad byte at 10
        // after a 3-byte mark is reported at 13.
        const std::size_t start = fileBytes.substr(0, 3) == kUtf8Bom ? kUtf8Bom.size() : 0;
        if (const auto bad = firstNonUtf8Byte(fileBytes.substr(start))) {
            SettingsFileError notUtf8 = refusal(SettingsFileError::Kind::NotUtf8);
            notUtf8.offset = start + *bad;
            notUtf8.byte = static_cast<unsigned char>(fileBytes[start + *bad]);
            return notUtf8;
        }
    }
    return fromSettingsObject(root);
}

std::variant<SettingsPatch, SettingsFileError> ReadSettingsObject(const nlohmann::json& object)
{
    // Without this, null or an empty array would have no member to refuse and would come out as an
    // empty patch.
    if (!object.is_object())
        return refusal(SettingsFileError::Kind::NotJsonObject);
    for (const auto& [name, value] : object.items())
        if (std::find(kMembers.begin(), kMembers.end(), name) == kMembers.end())
            return refusal(SettingsFileError::Kind::UnknownMember, name);
    return fromSettingsObject(object);
}

} // namespace vantrel
