#include "core/reader_settings.h"

#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/config_reply.h"
#include "core/setting_keys.h"
#include "core/unicode.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::u16string unicodeOf(std::string_view ansi)
{
    return fromAnsi(ansi);
}

// Bytes the code page leaves undefined travel as C1 controls, so that the JSON reads back
// to the same bytes.
std::string utf8Of(std::string_view ansi)
{
    return toUtf8(fromAnsiExact(ansi));
}

} // namespace

std::string VersionUtf8(const ReaderSettings& settings)
{
    return toUtf8(fromAnsi(settings.version));
}

// A setting missing from the reply keeps the value of base, and if a key occurs twice the later
// one wins. When reported is not null, the key text of each parsed setting is appended in reply
// order, repeats included, without clearing the vector first.
ReaderSettings SettingsFromReply(std::string_view reply, ReaderSettings base,
                                 std::vector<std::string>* reported)
{
    ReaderSettings s = std::move(base);
    for (const ReplySetting& setting : ParseConfigReply(reply)) {
        const std::string& value = setting.value;
        // The enum value serves as the index, so ConfigKey and kConfigKeyTexts must keep the same
        // order.
        if (reported)
            reported->emplace_back(kConfigKeyTexts[static_cast<std::size_t>(setting.key)]);
        // There is no default branch: a key without a case here would be reported yet change
        // nothing.
        switch (setting.key) {
        case ConfigKey::ZVER:
            s.version = value;
            break;
        case ConfigKey::ZWGD:
            // This number and the compatibility flag below come from their own members of the
            // parsed setting, not from its text.
            s.wiegandBits = setting.wiegandBits;
            break;
        case ConfigKey::ZDIR:
            s.compatibility = setting.compatibility;
            break;
        case ConfigKey::ZFMT:
            s.table.formats[Default] = value;
            break;
        case ConfigKey::ZARG:
            s.table.arguments[Default] = value;
            break;
        case ConfigKey::ZNOC:
            s.noCard = value;
            break;
        case ConfigKey::ZFME:
            s.table.formats[EmMarine] = value;
            break;
        case ConfigKey::ZARE:
            s.table.arguments[EmMarine] = value;
            break;
        case ConfigKey::ZFMM:
            s.table.formats[Mifare] = value;
            break;
        case ConfigKey::ZARM:
            s.table.arguments[Mifare] = value;
            break;
        case ConfigKey::ZFMH:
            s.table.formats[Hid] = value;
            break;
        case ConfigKey::ZARH:
            s.table.arguments[Hid] = value;
            break;
        case ConfigKey::ZFMI:
            s.table.formats[ICode] = value;
            break;
        case ConfigKey::ZARI:
            s.table.arguments[ICode] = value;
            break;
        case ConfigKey::ZBOR:
            s.byteOrder = value;
            break;
        }
    }
    return s;
}

// CfgSettings receives the compatibility flag, the formats, the arguments and the no-card text.
// The Wiegand bits, byte order and version are not carried over, so a way back needs a base that
// still has them.
CfgSettings ToCfgSettings(const ReaderSettings& settings)
{
    CfgSettings cfg;
    cfg.compatibilityMode = settings.compatibility;
    for (int k = 0; k < kFamilyCount; ++k) {
        cfg.formats[k] = unicodeOf(settings.table.formats[k]);
        cfg.arguments[k] = unicodeOf(settings.table.arguments[k]);
    }
    cfg.noCard = unicodeOf(settings.noCard);
    return cfg;
}

// The reverse of ToCfgSettings(): whatever that function leaves out stays as it is in base.
ReaderSettings WithCfgSettings(ReaderSettings base, const CfgSettings& cfg)
{
    base.compatibility = cfg.compatibilityMode;
    for (int k = 0; k < kFamilyCount; ++k) {
        base.table.formats[k] = toAnsi(cfg.formats[k]);
        base.table.arguments[k] = toAnsi(cfg.arguments[k]);
    }
    base.noCard = toAnsi(cfg.noCard);
    return base;
}

// ordered_json keeps members in the order they are inserted, so the assignments below fix the
// order in the output. The position in both arrays is the family index.
ordered_json ToJson(const ReaderSettings& settings)
{
    ordered_json formats = ordered_json::array();
    ordered_json arguments = ordered_json::array();
    for (int k = 0; k < kFamilyCount; ++k) {
        formats.push_back(utf8Of(settings.table.formats[k]));
        arguments.push_back(utf8Of(settings.table.arguments[k]));
    }
    ordered_json object = ordered_json::object();
    // The flag is written as the text "1" or "0", whereas the Wiegand bits below are a JSON
    // number.
    object[std::string(kCfgQ7Member)] = settings.compatibility ? "1" : "0";
    object[std::string(kCfgFormatsMember)] = std::move(formats);
    object[std::string(kCfgArgumentsMember)] = std::move(arguments);
    object[std::string(kCfgNoCardMember)] = utf8Of(settings.noCard);
    object[std::string(kJsonWiegand)] = settings.wiegandBits;
    object[std::string(kJsonByteOrder)] = utf8Of(settings.byteOrder);
    object[std::string(kJsonVersion)] = utf8Of(settings.version);
    return object;
}

// The later patch wins wherever it has a value, and a value it lacks leaves this one's alone, so
// merging cannot unset anything. With no-card "A" and 26 bits here and only no-card "B" in the
// later patch, the result is "B" and 26.
void SettingsPatch::overrideWith(const SettingsPatch& later)
{
    // This tests whether a value is present, not what it is, so a later false still replaces an
    // earlier true.
    if (later.compatibility)
        compatibility = later.compatibility;
    for (int k = 0; k < kFamilyCount; ++k) {
        if (later.formats[k])
            formats[k] = later.formats[k];
        if (later.arguments[k])
            arguments[k] = later.arguments[k];
    }
    if (later.noCard)
        noCard = later.noCard;
    if (later.wiegandBits)
        wiegandBits = later.wiegandBits;
    if (later.byteOrder)
        byteOrder = later.byteOrder;
}

// Applying a merged patch gives the same result as applying the two patches one after the other.
// The version is left as base has it.
ReaderSettings SettingsPatch::appliedTo(ReaderSettings base) const
{
    if (compatibility)
        base.compatibility = *compatibility;
    for (int k = 0; k < kFamilyCount; ++k) {
        if (formats[k])
            base.table.formats[k] = *formats[k];
        if (arguments[k])
            base.table.arguments[k] = *arguments[k];
    }
    if (noCard)
        base.noCard = *noCard;
    if (wiegandBits)
        base.wiegandBits = *wiegandBits;
    if (byteOrder)
        base.byteOrder = *byteOrder;
    return base;
}

bool SettingsPatch::empty() const
{
    // Relies on the patch's own equality against a default one, so the fields need not be listed
    // here.
    return *this == SettingsPatch{};
}

// Lists only settings whose value is text, each under its key: format and arguments family by
// family, then no-card and byte order. A patch that sets only the Wiegand bits or the
// compatibility flag gives an empty list.
std::vector<std::pair<std::string, std::string>> PatchTexts(const SettingsPatch& patch)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (int k = 0; k < kFamilyCount; ++k) {
        if (patch.formats[k])
            texts.emplace_back(kFormatKeys[k], *patch.formats[k]);
        if (patch.arguments[k])
            texts.emplace_back(kArgumentKeys[k], *patch.arguments[k]);
    }
    if (patch.noCard)
        texts.emplace_back(kNoCardKey, *patch.noCard);
    if (patch.byteOrder)
        texts.emplace_back(kByteOrderKey, *patch.byteOrder);
    return texts;
}

std::vector<std::string> PatchKeys(const SettingsPatch& patch)
{
    std::vector<std::string> keys;
    for (int k = 0; k < kFamilyCount; ++k) {
        if (patch.formats[k])
            keys.emplace_back(kFormatKeys[k]);
        if (patch.arguments[k])
            keys.emplace_back(kArgumentKeys[k]);
    }
    if (patch.noCard)
        keys.emplace_back(kNoCardKey);
    if (patch.wiegandBits)
        keys.emplace_back(kWiegandKey);
    if (patch.compatibility)
        keys.emplace_back(kCompatibilityKey);
    if (patch.byteOrder)
        keys.emplace_back(kByteOrderKey);
    return keys;
}

// The result is a position in WiegandBitCounts, so reordering that table changes what a stored
// index means. A count that is not in the table gives nothing.
std::optional<int> WiegandIndexOf(int bits)
{
    const auto hit = std::find(WiegandBitCounts.begin(), WiegandBitCounts.end(), bits);
    if (hit == WiegandBitCounts.end())
        return std::nullopt;
    return static_cast<int>(hit - WiegandBitCounts.begin());
}

// Checks the shape only: exactly eight ASCII digits. Repeated digits and a 9 pass, so "99999999"
// is accepted.
bool IsByteOrder(std::string_view text)
{
    return text.size() == 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::size_t> ControlByteIn(std::string_view text)
{
    // The explicit length of 4 keeps the NUL in the search set; without it the view would end
    // before that character. The position returned is that of the first hit: 2 for "ab\tc\n".
    const auto at = text.find_first_of(std::string_view("\r\n\t\0", 4));
    if (at == std::string_view::npos)
        return std::nullopt;
    return at;
}

// Meant for a byte that ControlByteIn() found: the default branch stands for NUL, and any other
// character would be shown as NUL too. The doubled backslash yields the escape as typed text, not
// the control byte.
std::string_view ControlByteEscape(char c)
{
    switch (c) {
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    case '\t':
        return "\\t";
    default:
        return "\\x00";
    }
}

// Expects the same four bytes as ControlByteEscape(), with NUL again as the default.
std::string_view ControlByteName(char c)
{
    switch (c) {
    case '\r':
        return "CR";
    case '\n':
        return "LF";
    case '\t':
        return "TAB";
    default:
        return "NUL";
    }
}

// Returns the keys of the differing settings in a fixed order, family by family first. The version
// is not compared, so settings that differ only there give an empty list.
std::vector<std::string> DifferingSettings(const ReaderSettings& expected,
                                           const ReaderSettings& actual)
{
    std::vector<std::string> keys;
    for (int k = 0; k < kFamilyCount; ++k) {
        if (expected.table.formats[k] != actual.table.formats[k])
            keys.emplace_back(kFormatKeys[k]);
        if (expected.table.arguments[k] != actual.table.arguments[k])
            keys.emplace_back(kArgumentKeys[k]);
    }
    if (expected.noCard != actual.noCard)
        keys.emplace_back(kNoCardKey);
    if (expected.wiegandBits != actual.wiegandBits)
        keys.emplace_back(kWiegandKey);
    if (expected.compatibility != actual.compatibility)
        keys.emplace_back(kCompatibilityKey);
    if (expected.byteOrder != actual.byteOrder)
        keys.emplace_back(kByteOrderKey);
    return keys;
}

} // namespace vantrel
