#pragma once
// The settings a reader holds, as one value that every front end shares: the window maps
// it to its controls, the command-line program to its options, and the conversions to
// and from the reader's reply, the set commands, CFG files and JSON live beside it.
//
// Texts are single-byte strings in the ANSI code page with their escape sequences as
// typed (backslash, r is two characters), exactly as they travel to the reader.

#include "core/cfg_file.h"
#include "core/format_table.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

// A byte order before anything was read: the reader's factory order.
inline constexpr std::string_view kDefaultByteOrder = "01234567";

struct ReaderSettings
{
    FormatTable table;
    std::string noCard{kDefaultNoCard};
    int wiegandIndex = 0; // into WiegandBitCounts
    bool compatibility = false;
    // As the reader holds it: the eight digits without the dashes the window shows.
    std::string byteOrder{kDefaultByteOrder};
    // The reader's own text; read, never written.
    std::string version;

    bool operator==(const ReaderSettings&) const = default;
};

// --- the reader's reply ---------------------------------------------------------------

// `base` with every setting the reply to "ZGET\r" reports: a setting the reply does not
// mention keeps its value from `base`, a key reported twice ends with the later value.
// `reported`, when given, receives the key of every setting taken from the reply.
ReaderSettings SettingsFromReply(std::string_view reply, ReaderSettings base = {},
                                 std::vector<std::string>* reported = nullptr);

// --- CFG files ------------------------------------------------------------------------

// The settings a CFG file keeps (no Wiegand type, byte order or version), as Unicode.
CfgSettings ToCfgSettings(const ReaderSettings& settings);
// `base` with the settings of a CFG file; texts a code page cannot hold become '?'.
ReaderSettings WithCfgSettings(ReaderSettings base, const CfgSettings& cfg);

// --- JSON -----------------------------------------------------------------------------

// Member names of the JSON object, beyond those of a CFG file.
inline constexpr std::string_view kJsonWiegand = "wiegand";
inline constexpr std::string_view kJsonByteOrder = "byte_order";
inline constexpr std::string_view kJsonVersion = "version";

// Every setting as one object: the CFG file's members in its order ("no_card" always
// present), then "wiegand" (the bit count), "byte_order" and "version". Texts in UTF-8.
nlohmann::ordered_json ToJson(const ReaderSettings& settings);

// A partial set of settings, each one given or not.
struct SettingsPatch
{
    std::optional<bool> compatibility;
    std::optional<std::array<std::string, kFamilyCount>> formats;
    std::optional<std::array<std::string, kFamilyCount>> arguments;
    std::optional<std::string> noCard;
    std::optional<int> wiegandIndex;
    std::optional<std::string> byteOrder;

    // Options given after the file override it.
    void overrideWith(const SettingsPatch& later);
    ReaderSettings appliedTo(ReaderSettings base) const;
};

struct SettingsFileError
{
    std::string message; // English, without the file's name
};

// A JSON object of settings (what ToJson writes, any member left out; "version" is
// ignored) or a CFG file, read as decodeCfg reads files except that a file without a
// byte-order mark whose bytes are UTF-8 is read as UTF-8. A file that holds all of the
// CFG file's own members is taken as a CFG file: there a missing "no_card" means an
// empty text. Texts must fit the code page; the Wiegand type and byte order are checked
// as the options are.
std::variant<SettingsPatch, SettingsFileError> ReadSettingsFile(std::string_view fileBytes);

// --- checks of values a user gives ------------------------------------------------------

// The item index of a Wiegand bit count, or nothing when the reader has no such output.
std::optional<int> WiegandIndexOf(int bits);
// Exactly eight decimal digits.
bool IsByteOrder(std::string_view text);

// --- comparing ------------------------------------------------------------------------

// A setting's name for people, by its command key: "ZFMM" is "format Mifare".
std::string SettingName(std::string_view key);

// The keys of every setting, the version aside, that differs between the two, in the
// order of writing.
std::vector<std::string> DifferingSettings(const ReaderSettings& expected,
                                           const ReaderSettings& actual);

} // namespace vantrel
