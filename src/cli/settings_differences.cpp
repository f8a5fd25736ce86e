/*
 * Compares two sets of reader settings and turns each differing key into a record with both
 * values, as quoted text for people and as JSON for programs. For a format or argument key the
 * record also carries the card line that each side makes of the same test data. Text is held in
 * the reader's code page and leaves here as UTF-8. The finished records can then be turned into a
 * JSON list.
 */
#include "cli/settings_differences.h"

#include "cli/texts.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/preview.h"
#include "core/unicode.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace vantrel::cli {

namespace {

// The format and argument keys of the five families, in tab order.
constexpr std::array<std::string_view, kFamilyCount> kFormatKeyOf = {"ZFMT", "ZFME", "ZFMM", "ZFMH", "ZFMI"};
// Position k here, in kFormatKeyOf, in table.formats and in table.arguments must mean the same
// family; reordering one of them alone would pair a key with another family's text.
constexpr std::array<std::string_view, kFamilyCount> kArgumentKeyOf = {"ZARG", "ZARE", "ZARM", "ZARH", "ZARI"};

// Text in the reader's code page as UTF-8.
std::string ansiAsUtf8(std::string_view ansi)
{
    return toUtf8(fromAnsi(ansi));
}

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
    *family = -1;
    for (int k = 0; k < kFamilyCount; ++k) {
        if (key == kFormatKeyOf[std::size_t(k)]) {
            *family = k;
            return textValue(s.table.formats[std::size_t(k)]);
        }
        if (key == kArgumentKeyOf[std::size_t(k)]) {
            *family = k;
            return textValue(s.table.arguments[std::size_t(k)]);
        }
    }
    if (key == "ZNOC")
        return textValue(s.noCard);
    // The bit count stays a number in the JSON, whereas ZDIR below becomes the string "1" or "0"
    // there and on or off in the shown text.
    if (key == "ZWGD")
        return {std::to_string(s.wiegandBits), s.wiegandBits};
    if (key == "ZDIR")
        return {s.compatibility ? "on" : "off", s.compatibility ? "1" : "0"};
    if (key == "ZBOR")
        return {s.byteOrder, s.byteOrder};
    // A key that matches no case gives an empty text and a JSON null, with family left at -1.
    return {};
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
        // Where char is signed, a byte such as 0xE9 is negative and would pass the test for less
        // than 0x20; as unsigned it is 233 and is kept as text.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            // Always two digits: the byte 0x1B becomes \x1B and 0x07 becomes \x07.
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else if (c == '"') {
            escaped += "\\\"";
        } else {
            escaped += c;
        }
    }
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
        d.setting = texts::settingName(key);
        int family = -1;
        Value h = valueOf(held, key, &family);
        // family depends on the key alone, so this second call sets it to the same value as the
        // first.
        Value w = valueOf(wanted, key, &family);
        d.held = std::move(h.shown);
        d.wanted = std::move(w.shown);
        d.heldJson = std::move(h.json);
        d.wantedJson = std::move(w.json);
        // A format and its arguments only make sense together, so each side is previewed with its
        // own pair even when just one of the two differs.
        if (family >= 0) {
            d.hasCardLines = true;
            d.family = family;
            const std::string heldLine = cardLine(held, family, testData);
            const std::string wantedLine = cardLine(wanted, family, testData);
            d.heldCardLine = quotedText(heldLine);
            d.wantedCardLine = quotedText(wantedLine);
            // The raw lines go into the JSON, whose writer does its own escaping; the quoted ones
            // above would come out escaped twice.
            d.heldCardLineRaw = ansiAsUtf8(heldLine);
            d.wantedCardLineRaw = ansiAsUtf8(wantedLine);
        }
        out.push_back(std::move(d));
    }
    return out;
}

nlohmann::ordered_json differencesJson(const std::vector<SettingDifference>& differences)
{
    auto list = nlohmann::ordered_json::array();
    for (const SettingDifference& d : differences) {
        nlohmann::ordered_json o;
        o["key"] = d.key;
        o["setting"] = d.setting;
        o["held"] = d.heldJson;
        o["wanted"] = d.wantedJson;
        if (d.hasCardLines) {
            o["held_card_line"] = d.heldCardLineRaw;
            o["wanted_card_line"] = d.wantedCardLineRaw;
        }
        list.push_back(std::move(o));
    }
    return list;
}

} // namespace vantrel::cli
