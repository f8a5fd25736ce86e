#pragma once
// The settings a technician hands the command line in a file: either a JSON object of
// settings (what `read --json` prints, any member left out) or a CFG file saved by the
// window.
//
// A file is a CFG file only when it holds the CFG file's own members "q7_emulation",
// "formats" and "arguments" and none of the members that only a settings object has
// ("wiegand", "byte_order", "version"). There a missing "no_card" means an empty text and
// a text without a byte-order mark is in the code page, as the window saves it. Anything
// else is a settings object: UTF-8, every member one of its own, and a member left out
// keeps the reader's value. There "formats" and "arguments" are either five texts, in the
// order of the card families (default, em_marine, mifare, hid, icode), or an object of
// texts by family name: the families it names take its texts, the others keep the
// reader's.
//
// What a reader reported, printed as JSON, reads back to the same settings: a Wiegand bit
// count the tool does not offer, a byte order with cleared positions, text bytes the code
// page leaves undefined. Values that no command may carry (CR, LF, TAB, NUL) are read as
// they are; writing refuses them.

#include "core/reader_settings.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel {

// Why a settings file was refused, as data; each front end words it.
struct SettingsFileError
{
    enum class Kind {
        TooLarge,       // bigger than any settings file
        NotJsonObject,  // JSON, but its top level is no object
        NotJson,        // not JSON at all: line, column and the JSON reader's detail
        NotWholeNumber, // member
        NotFiveTexts,   // member (a CFG file's)
        NotText,        // member
        NotInCodePage,  // member (entry): characters the reader's code page cannot hold
        TooLong,        // member (entry): bytes, limit
        NotWiegandBits, // member: no bit count this tool offers
        NotByteOrder,   // member: not eight digits or "_"
        UnknownMember,  // member
        NotUtf8,        // offset and byte: a settings object that is not UTF-8
        UnknownFamily,  // member, family: an object of texts by family names no such family
        NotFamilyTexts, // member (a settings object's): neither five texts nor an object of texts
                        // by family
    };
    Kind kind = Kind::NotJson;
    std::string member; // the member at fault, without quotes
    int entry = -1;     // the entry of "formats" or "arguments" (its card family), or -1
    std::string family; // the family as an object of texts by family names it ("mifare"), or empty
    std::size_t line = 0, column = 0; // NotJson
    std::string detail;               // NotJson: the JSON reader's own words
    std::size_t bytes = 0, limit = 0; // TooLong
    std::size_t offset = 0;           // NotUtf8
    unsigned char byte = 0;           // NotUtf8

    bool operator==(const SettingsFileError&) const = default;
};

// The members a settings file may hold, in the order a front end lists them.
inline constexpr std::array<std::string_view, 7> kSettingsFileMembers = {
    kCfgQ7Member, kCfgFormatsMember, kCfgArgumentsMember, kCfgNoCardMember,
    kJsonWiegand, kJsonByteOrder,    kJsonVersion};

std::variant<SettingsPatch, SettingsFileError> ReadSettingsFile(std::string_view fileBytes);

// The settings of an object already read (a table of another file, such as a site's door),
// always as a settings object, never as a CFG file: the members and checks of a settings
// file, its texts in UTF-8.
std::variant<SettingsPatch, SettingsFileError> ReadSettingsObject(const nlohmann::json& object);

} // namespace vantrel
