/*
 * Lists the settings in which two ReaderSettings differ, each with both values as display text and
 * as JSON. DifferingSettings supplies the keys and their order, and MeaningOfKey leads from each
 * key to the member that holds its value, once per side. Entries for formats and argument lists
 * also get the card line that either side's table yields for the same test data. Stored texts are
 * code page bytes and become UTF-8 on the way out.
 */
#include "core/settings_differences.h"

#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/preview.h"
#include "core/setting_keys.h"
#include "core/unicode.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace vantrel {

namespace {

// Text in the reader's code page as UTF-8.
std::string ansiAsUtf8(std::string_view ansi)
{
    return toUtf8(fromAnsi(ansi));
}

// The two forms can differ: compatibility shows as "on" while its JSON is the string "1", not a
// boolean.
struct Value
{
    std::string shown;
    nlohmann::ordered_json json;
};

Value textValue(const std::string& ansi)
{
    return {quotedText(ansi), ansiAsUtf8(ansi)};
}

// The value of one setting, and whether it is a format or argument list of a family
// (then `family` is set).
Value valueOf(const ReaderSettings& s, std::string_view key, int* family)
{
    const SettingKeyMeaning meaning = MeaningOfKey(key);
    *family = -1;
    switch (meaning.kind) {
    case SettingKeyMeaning::Kind::Format:
        *family = meaning.family;
        return textValue(s.table.formats[std::size_t(meaning.family)]);
    case SettingKeyMeaning::Kind::Arguments:
        *family = meaning.family;
        return textValue(s.table.arguments[std::size_t(meaning.family)]);
    case SettingKeyMeaning::Kind::NoCard:
        return textValue(s.noCard);
    case SettingKeyMeaning::Kind::Wiegand:
        return {std::to_string(s.wiegandBits), s.wiegandBits};
    case SettingKeyMeaning::Kind::Compatibility:
        return {s.compatibility ? "on" : "off", s.compatibility ? "1" : "0"};
    case SettingKeyMeaning::Kind::ByteOrder:
        return {s.byteOrder, s.byteOrder};
    // Version, Save, ReadAll and unknown keys have no value to compare here: the text stays empty
    // and the JSON null.
    default:
        return {};
    }
}

// The card line alone: the no-card text is the same on both sides of the comparison.
std::string cardLine(const ReaderSettings& s, int family, const std::string& testData)
{
    return EvaluatePreview(testData, s.table.formats[std::size_t(family)],
                           s.table.arguments[std::size_t(family)], {});
}

} // namespace

std::string quotedText(std::string_view ansi)
{
    std::string escaped;
    for (const char c : ansi) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass
        // the test for byte < 0x20 and come out as hex.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else if (c == '"') {
            escaped += "\\\"";
        } else {
            escaped += c;
        }
    }
    // Converted only after escaping, so the loop above sees one byte per character and never part
    // of a UTF-8 sequence.
    return '"' + ansiAsUtf8(escaped) + '"';
}

std::vector<SettingDifference> settingDifferences(const ReaderSettings& held,
                                                  const ReaderSettings& wanted,
                                                  const std::string& testData)
{
    std::vector<SettingDifference> out;
    for (const std::string& key : DifferingSettings(wanted, held)) {
        SettingDifference d;
        d.key = key;
        int family = -1;
        // Both calls take the same key and so write the same family; -1 after them means there is
        // no card line to work out.
        Value h = valueOf(held, key, &family);
        Value w = valueOf(wanted, key, &family);
        d.held = std::move(h.shown);
        d.wanted = std::move(w.shown);
        d.heldJson = std::move(h.json);
        d.wantedJson = std::move(w.json);
        if (family >= 0) {
            d.hasCardLines = true;
            d.family = family;
            const std::string heldLine = cardLine(held, family, testData);
            const std::string wantedLine = cardLine(wanted, family, testData);
            d.heldCardLine = quotedText(heldLine);
            d.wantedCardLine = quotedText(wantedLine);
            d.heldCardLineRaw = ansiAsUtf8(heldLine);
            d.wantedCardLineRaw = ansiAsUtf8(wantedLine);
        }
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace vantrel
