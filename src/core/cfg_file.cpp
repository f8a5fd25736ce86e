#include "core/cfg_file.h"

#include "core/codepage.h"
#include "core/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

namespace vantrel {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The file's text, by its byte-order mark; without one, in the code page, or as UTF-8
// where `unmarked` allows it and the bytes are UTF-8.
std::u16string decodeFileText(std::string_view bytes, UnmarkedText unmarked)
{
    if (bytes.substr(0, 3) == kUtf8Bom)
        return fromUtf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return fromUtf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return fromUtf16(bytes.substr(2), true);
    if (unmarked == UnmarkedText::Utf8WhenValid && isUtf8(bytes))
        return fromUtf8(bytes);
    return fromAnsi(bytes);
}

// --- reading --------------------------------------------------------------------------

// Older files hold control characters raw inside strings, which JSON forbids. Only those
// inside strings are escaped: outside strings CR, LF and TAB are blanks, and anything
// else is an error that must stay one.
std::string escapeRawControls(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            out.push_back(c);
        } else if (c == '\\') {
            // An escape pair is copied whole, so that \" does not end the string.
            out.push_back(c);
            if (i + 1 < text.size())
                out.push_back(text[++i]);
        } else if (c == '"') {
            inString = false;
            out.push_back(c);
        } else if (std::uint8_t(c) < 0x20) {
            out += "\\u00";
            out.push_back(kHex[std::uint8_t(c) >> 4]);
            out.push_back(kHex[std::uint8_t(c) & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Where the parser stopped, as a line and a column of `text` (UTF-8, before
// escapeRawControls), given the offset in the escaped text.
void locate(std::string_view text, std::size_t escapedOffset, CfgError& error)
{
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t escaped = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size() && escaped < escapedOffset; ++i) {
        const char c = text[i];
        std::size_t width = 1;
        if (!inString) {
            inString = c == '"';
        } else if (c == '\\') {
            if (i + 1 < text.size()) {
                ++column;
                ++escaped;
                ++i;
            }
        } else if (c == '"') {
            inString = false;
        } else if (std::uint8_t(c) < 0x20) {
            width = 6;
        }
        escaped += width;
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((std::uint8_t(c) & 0xC0) != 0x80) { // a character, not a continuation byte
            ++column;
        }
    }
    error.line = line;
    error.column = column;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A whole number written in decimal, as the text of "q7_emulation" holds it: blanks
// around it and one sign are allowed, nothing else (no hexadecimal, no fraction). Any
// number of digits is accepted, since only "zero or not" matters. Returns whether the
// number is not zero.
std::optional<bool> wholeNumberIsNonZero(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    bool nonZero = false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

std::optional<bool> compatibilityFrom(const json& value)
{
    if (value.is_string())
        return wholeNumberIsNonZero(value.get_ref<const std::string&>());
    if (value.is_number_integer()) // also unsigned
        return value != 0;
    return std::nullopt;
}

// The first five entries, which must be strings; entries after the fifth are ignored.
std::optional<std::array<std::u16string, kFamilyCount>> fiveTexts(const json& value)
{
    if (!value.is_array() || value.size() < kFamilyCount)
        return std::nullopt;
    std::array<std::u16string, kFamilyCount> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (!value[k].is_string())
            return std::nullopt;
        texts[k] = fromUtf8(value[k].get_ref<const std::string&>());
    }
    return texts;
}

CfgError error(CfgError::Kind kind, std::string_view member = {})
{
    return CfgError{kind, std::string(member), {}};
}

} // namespace

std::string encodeCfg(const CfgSettings& settings)
{
    bool fits = fitsAnsi(settings.noCard);
    ordered_json formats = ordered_json::array();
    ordered_json arguments = ordered_json::array();
    for (std::size_t k = 0; k < settings.formats.size(); ++k) {
        fits = fits && fitsAnsi(settings.formats[k]) && fitsAnsi(settings.arguments[k]);
        formats.push_back(toUtf8(settings.formats[k]));
        arguments.push_back(toUtf8(settings.arguments[k]));
    }
    ordered_json object = ordered_json::object();
    object[std::string(kCfgQ7Member)] = settings.compatibilityMode ? "1" : "0";
    object[std::string(kCfgFormatsMember)] = std::move(formats);
    object[std::string(kCfgArgumentsMember)] = std::move(arguments);
    if (!settings.noCard.empty())
        object[std::string(kCfgNoCardMember)] = toUtf8(settings.noCard);

    // JSON string escaping doubles every backslash and escapes double quotes and control
    // characters; characters outside ASCII are kept as they are.
    const std::string line = object.dump();
    if (fits)
        return toAnsi(fromUtf8(line)) + "\r\n";
    return std::string(kUtf8Bom) + line + "\r\n";
}

SettingsObjectResult readSettingsObject(std::string_view fileBytes,
                                        std::initializer_list<std::string_view> members,
                                        UnmarkedText unmarked, std::vector<std::string>* others)
{
    if (fileBytes.size() > kMaxCfgFileSize)
        return error(CfgError::Kind::TooLarge);

    const std::string unescaped = toUtf8(decodeFileText(fileBytes, unmarked));
    const std::string text = escapeRawControls(unescaped);

    // The library keeps the last of repeated members; the first one counts here, so later
    // ones are dropped as they are met. Members of no interest are dropped as well.
    std::set<std::string, std::less<>> seen;
    const json::parser_callback_t firstMemberWins =
        [&seen, members, others](int depth, json::parse_event_t event, json& parsed) {
            if (event != json::parse_event_t::key || depth != 1)
                return true;
            const auto& name = parsed.get_ref<const std::string&>();
            const bool firstOfName = seen.insert(name).second;
            if (std::find(members.begin(), members.end(), name) == members.end()) {
                if (others && firstOfName)
                    others->push_back(name);
                return false;
            }
            return firstOfName;
        };
    json root;
    try {
        root = json::parse(text, firstMemberWins);
    } catch (const json::parse_error& e) {
        CfgError refused = error(CfgError::Kind::NotJson);
        // The library's words after its own prefix and position: "syntax error while
        // parsing value - invalid literal; last read: 'w'".
        std::string words = e.what();
        if (const auto at = words.find(": "); at != std::string::npos)
            words.erase(0, at + 2);
        refused.detail = words;
        locate(unescaped, e.byte > 0 ? e.byte - 1 : 0, refused);
        return refused;
    } catch (const json::exception& e) {
        CfgError refused = error(CfgError::Kind::NotJson);
        refused.detail = e.what();
        return refused;
    }
    if (root.is_discarded() || !root.is_object())
        return error(CfgError::Kind::NotJson);
    return root;
}

std::optional<std::array<std::u16string, kFamilyCount>> cfgFiveTexts(const nlohmann::json& value)
{
    return fiveTexts(value);
}

std::optional<bool> cfgCompatibility(const nlohmann::json& value)
{
    return compatibilityFrom(value);
}

CfgDecodeResult decodeCfg(std::string_view fileBytes)
{
    SettingsObjectResult read = readSettingsObject(
        fileBytes, {kCfgQ7Member, kCfgFormatsMember, kCfgArgumentsMember, kCfgNoCardMember},
        UnmarkedText::CodePage);
    if (const auto* refused = std::get_if<CfgError>(&read))
        return *refused;
    const json& root = std::get<json>(read);

    // Everything is checked before anything is returned: a file is applied whole or not
    // at all.
    for (const auto name : {kCfgQ7Member, kCfgFormatsMember, kCfgArgumentsMember})
        if (!root.contains(name))
            return error(CfgError::Kind::MissingMember, name);

    CfgSettings settings;
    const auto compatibility = compatibilityFrom(root.at(std::string(kCfgQ7Member)));
    if (!compatibility)
        return error(CfgError::Kind::NotWholeNumber, kCfgQ7Member);
    settings.compatibilityMode = *compatibility;

    auto formats = fiveTexts(root.at(std::string(kCfgFormatsMember)));
    if (!formats)
        return error(CfgError::Kind::NotFiveTexts, kCfgFormatsMember);
    settings.formats = std::move(*formats);

    auto arguments = fiveTexts(root.at(std::string(kCfgArgumentsMember)));
    if (!arguments)
        return error(CfgError::Kind::NotFiveTexts, kCfgArgumentsMember);
    settings.arguments = std::move(*arguments);

    if (const auto it = root.find(kCfgNoCardMember); it != root.end()) {
        if (!it->is_string())
            return error(CfgError::Kind::NotText, kCfgNoCardMember);
        settings.noCard = fromUtf8(it->get_ref<const std::string&>());
    }
    return settings;
}

} // namespace vantrel
