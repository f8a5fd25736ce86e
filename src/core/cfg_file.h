#pragma once
// CFG settings files: the compatibility mode, the five format strings, the five argument
// lists and the no-card text, as one line of JSON followed by CR LF.
//
// The codec works on Unicode texts and chooses the file's encoding itself. The format
// table holds ANSI bytes already, but the no-card field holds Unicode, and a character the
// code page cannot hold must not turn into '?' on its way to the file: such a file is
// written as UTF-8 with a byte-order mark, which every reader of these files accepts. A
// file whose texts all fit the code page is written in the code page without a mark, as
// it always was.

#include "core/format_table.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

// The members of a CFG file, in the order the file holds them.
inline constexpr std::string_view kCfgQ7Member = "q7_emulation";
inline constexpr std::string_view kCfgFormatsMember = "formats";
inline constexpr std::string_view kCfgArgumentsMember = "arguments";
inline constexpr std::string_view kCfgNoCardMember = "no_card";

struct CfgSettings
{
    bool compatibilityMode = false; // "q7_emulation"
    std::array<std::u16string, kFamilyCount> formats;
    std::array<std::u16string, kFamilyCount> arguments;
    std::u16string noCard; // empty: the file has no "no_card" member
};

// Why a file was refused. Nothing of a refused file is applied.
struct CfgError
{
    enum class Kind {
        TooLarge, // bigger than kMaxCfgFileSize
        NotJson,  // not a JSON text, or its top level is not an object
        MissingMember,
        NotWholeNumber, // "q7_emulation"
        NotFiveTexts,   // "formats" or "arguments" is not an array starting with five strings
        NotText,        // "no_card" is not a string
    };
    Kind kind = Kind::NotJson;
    std::string member; // the member at fault, when there is one
    std::string detail; // the JSON reader's own words for NotJson
    // Where a text that is not JSON goes wrong, counted from 1 in characters of the file's
    // text; 0 when the text is JSON but its top level is no object.
    std::size_t line = 0;
    std::size_t column = 0;
};

using CfgDecodeResult = std::variant<CfgSettings, CfgError>;

// A settings file is a few hundred bytes; anything far bigger is not one, and is refused
// before it is read whole.
inline constexpr std::size_t kMaxCfgFileSize = 1024 * 1024;

// The bytes of the file: the object on one line, then CR LF.
std::string encodeCfg(const CfgSettings& settings);

// Reads any file of this kind: a UTF-8 or UTF-16 byte-order mark selects that encoding,
// otherwise the ANSI code page; any spacing and member order; other members ignored; the
// first member of a name counts; raw control characters inside strings are taken as they
// are, as older files hold them.
CfgDecodeResult decodeCfg(std::string_view fileBytes);

// The top-level object of a settings file as decodeCfg reads it (byte-order mark or code
// page, any spacing, raw control characters, the first member of a name), with its texts
// in UTF-8 and only the `members` named kept; the names of the others go to `others`
// (when given), each once, in file order. Refused when it is too large or no object.
// A file without a mark is in the code page, as CFG files are; JSON printed by a program
// is UTF-8 without a mark, and is read as such when its bytes are UTF-8 (Cyrillic in the
// code page practically never is).
enum class UnmarkedText { CodePage, Utf8WhenValid };
using SettingsObjectResult = std::variant<nlohmann::json, CfgError>;
SettingsObjectResult readSettingsObject(std::string_view fileBytes,
                                        std::initializer_list<std::string_view> members,
                                        UnmarkedText unmarked,
                                        std::vector<std::string>* others = nullptr);

// The file's rules for single members: "formats" and "arguments" are arrays that begin
// with five strings; "q7_emulation" is a whole number, as text or as a number.
std::optional<std::array<std::u16string, kFamilyCount>> cfgFiveTexts(const nlohmann::json& value);
std::optional<bool> cfgCompatibility(const nlohmann::json& value);

} // namespace vantrel
