#include "core/reader_settings.h"

#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/config_reply.h"
#include "core/unicode.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The family letter of each format and argument key, in tab order.
constexpr std::array<std::string_view, kFamilyCount> kFormatKeys = {"ZFMT", "ZFME", "ZFMM",
                                                                    "ZFMH", "ZFMI"};
constexpr std::array<std::string_view, kFamilyCount> kArgumentKeys = {"ZARG", "ZARE", "ZARM",
                                                                      "ZARH", "ZARI"};

std::u16string unicodeOf(std::string_view ansi)
{
    return fromAnsi(ansi);
}

std::string utf8Of(std::string_view ansi)
{
    return toUtf8(fromAnsi(ansi));
}

std::string quoted(std::string_view member)
{
    return "\"" + std::string(member) + "\"";
}

// A text from a file or an option on its way to the reader: it must fit the code page
// and a command.
std::optional<std::string> ansiValue(std::u16string_view text, const std::string& what,
                                     std::string& problem)
{
    bool lossless = true;
    std::string bytes = toAnsi(text, &lossless);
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

std::optional<std::array<std::string, kFamilyCount>> fiveAnsiTexts(const json& value,
                                                                   std::string_view member,
                                                                   std::string& problem)
{
    const auto texts = cfgFiveTexts(value);
    if (!texts) {
        problem = quoted(member) + " must hold five texts";
        return std::nullopt;
    }
    std::array<std::string, kFamilyCount> out;
    for (int k = 0; k < kFamilyCount; ++k) {
        const std::string what = quoted(member) + " entry " + std::to_string(k) + " (" +
                                 std::string(kFamilyCaptions[k]) + ")";
        auto bytes = ansiValue((*texts)[k], what, problem);
        if (!bytes)
            return std::nullopt;
        out[k] = std::move(*bytes);
    }
    return out;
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

} // namespace

ReaderSettings SettingsFromReply(std::string_view reply, ReaderSettings base,
                                 std::vector<std::string>* reported)
{
    ReaderSettings s = std::move(base);
    for (const ReplySetting& setting : ParseConfigReply(reply)) {
        const std::string& value = setting.value;
        if (setting.key == ConfigKey::ZWGD && setting.wiegandIndex < 0)
            continue;
        if (reported)
            reported->emplace_back(kConfigKeyTexts[static_cast<std::size_t>(setting.key)]);
        switch (setting.key) {
        case ConfigKey::ZVER:
            s.version = value;
            break;
        case ConfigKey::ZWGD:
            s.wiegandIndex = setting.wiegandIndex;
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

ordered_json ToJson(const ReaderSettings& settings)
{
    ordered_json formats = ordered_json::array();
    ordered_json arguments = ordered_json::array();
    for (int k = 0; k < kFamilyCount; ++k) {
        formats.push_back(utf8Of(settings.table.formats[k]));
        arguments.push_back(utf8Of(settings.table.arguments[k]));
    }
    ordered_json object = ordered_json::object();
    object[std::string(kCfgQ7Member)] = settings.compatibility ? "1" : "0";
    object[std::string(kCfgFormatsMember)] = std::move(formats);
    object[std::string(kCfgArgumentsMember)] = std::move(arguments);
    object[std::string(kCfgNoCardMember)] = utf8Of(settings.noCard);
    const bool listed = settings.wiegandIndex >= 0 &&
                        settings.wiegandIndex < static_cast<int>(WiegandBitCounts.size());
    object[std::string(kJsonWiegand)] =
        listed ? ordered_json(WiegandBitCounts[static_cast<std::size_t>(settings.wiegandIndex)])
               : ordered_json(nullptr);
    object[std::string(kJsonByteOrder)] = utf8Of(settings.byteOrder);
    object[std::string(kJsonVersion)] = utf8Of(settings.version);
    return object;
}

void SettingsPatch::overrideWith(const SettingsPatch& later)
{
    if (later.compatibility)
        compatibility = later.compatibility;
    if (later.formats)
        formats = later.formats;
    if (later.arguments)
        arguments = later.arguments;
    if (later.noCard)
        noCard = later.noCard;
    if (later.wiegandIndex)
        wiegandIndex = later.wiegandIndex;
    if (later.byteOrder)
        byteOrder = later.byteOrder;
}

ReaderSettings SettingsPatch::appliedTo(ReaderSettings base) const
{
    if (compatibility)
        base.compatibility = *compatibility;
    if (formats)
        base.table.formats = *formats;
    if (arguments)
        base.table.arguments = *arguments;
    if (noCard)
        base.noCard = *noCard;
    if (wiegandIndex)
        base.wiegandIndex = *wiegandIndex;
    if (byteOrder)
        base.byteOrder = *byteOrder;
    return base;
}

std::variant<SettingsPatch, SettingsFileError> ReadSettingsFile(std::string_view fileBytes)
{
    const SettingsObjectResult read =
        readSettingsObject(fileBytes,
                           {kCfgQ7Member, kCfgFormatsMember, kCfgArgumentsMember, kCfgNoCardMember,
                            kJsonWiegand, kJsonByteOrder, kJsonVersion},
                           UnmarkedText::Utf8WhenValid);
    if (const auto* refused = std::get_if<CfgError>(&read)) {
        if (refused->kind == CfgError::Kind::TooLarge)
            return SettingsFileError{"too large for a settings file"};
        return SettingsFileError{"not a JSON object of settings"};
    }
    const json& root = std::get<json>(read);
    const auto member = [&root](std::string_view name) -> const json* {
        const auto it = root.find(name);
        return it == root.end() ? nullptr : &*it;
    };

    SettingsPatch patch;
    std::string problem;
    if (const json* q7 = member(kCfgQ7Member)) {
        patch.compatibility = cfgCompatibility(*q7);
        if (!patch.compatibility)
            return SettingsFileError{quoted(kCfgQ7Member) + " is not a whole number"};
    }
    if (const json* formats = member(kCfgFormatsMember)) {
        patch.formats = fiveAnsiTexts(*formats, kCfgFormatsMember, problem);
        if (!patch.formats)
            return SettingsFileError{problem};
    }
    if (const json* arguments = member(kCfgArgumentsMember)) {
        patch.arguments = fiveAnsiTexts(*arguments, kCfgArgumentsMember, problem);
        if (!patch.arguments)
            return SettingsFileError{problem};
    }
    if (const json* noCard = member(kCfgNoCardMember)) {
        if (!noCard->is_string())
            return SettingsFileError{quoted(kCfgNoCardMember) + " is not a text"};
        patch.noCard = ansiValue(fromUtf8(noCard->get_ref<const std::string&>()),
                                 quoted(kCfgNoCardMember), problem);
        if (!patch.noCard)
            return SettingsFileError{problem};
    } else if (patch.compatibility && patch.formats && patch.arguments) {
        // A CFG file leaves the member out for an empty text.
        patch.noCard = std::string();
    }
    if (const json* wiegand = member(kJsonWiegand)) {
        std::optional<int> index;
        if (wiegand->is_number_integer())
            index = WiegandIndexOf(wiegand->get<int>());
        if (!index)
            return SettingsFileError{quoted(kJsonWiegand) + " must be a Wiegand bit count: " +
                                     wiegandChoices()};
        patch.wiegandIndex = index;
    }
    if (const json* byteOrder = member(kJsonByteOrder)) {
        if (!byteOrder->is_string() || !IsByteOrder(byteOrder->get_ref<const std::string&>()))
            return SettingsFileError{quoted(kJsonByteOrder) + " must be eight digits"};
        patch.byteOrder = byteOrder->get<std::string>();
    }
    return patch;
}

std::optional<int> WiegandIndexOf(int bits)
{
    const auto hit = std::find(WiegandBitCounts.begin(), WiegandBitCounts.end(), bits);
    if (hit == WiegandBitCounts.end())
        return std::nullopt;
    return static_cast<int>(hit - WiegandBitCounts.begin());
}

bool IsByteOrder(std::string_view text)
{
    return text.size() == 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string SettingName(std::string_view key)
{
    for (int k = 0; k < kFamilyCount; ++k) {
        if (key == kFormatKeys[k])
            return "format " + std::string(kFamilyCaptions[k]);
        if (key == kArgumentKeys[k])
            return "arguments " + std::string(kFamilyCaptions[k]);
    }
    if (key == "ZNOC")
        return "no-card text";
    if (key == "ZWGD")
        return "Wiegand type";
    if (key == "ZDIR")
        return "compatibility mode";
    if (key == "ZBOR")
        return "byte order";
    if (key == "ZVER")
        return "version";
    if (key == "ZSAV")
        return "store";
    if (key == "ZGET")
        return "read";
    return std::string(key);
}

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
        keys.emplace_back("ZNOC");
    if (expected.wiegandIndex != actual.wiegandIndex)
        keys.emplace_back("ZWGD");
    if (expected.compatibility != actual.compatibility)
        keys.emplace_back("ZDIR");
    if (expected.byteOrder != actual.byteOrder)
        keys.emplace_back("ZBOR");
    return keys;
}

} // namespace vantrel
