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
    // The Wiegand output's bit count. The reader reports it as two decimal digits; a count
    // this tool does not offer is kept as reported, so that a writing that does not set it
    // sends it back as it was.
    int wiegandBits = 26;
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
// The version the reader reports, in UTF-8, as people read it (bytes the code page leaves
// undefined shown as replacement characters).
std::string VersionUtf8(const ReaderSettings& settings);

// A partial set of settings, each one given or not.
struct SettingsPatch
{
    std::optional<bool> compatibility;
    // Per card family (indexed by CardFamily): a family left out keeps the reader's value.
    std::array<std::optional<std::string>, kFamilyCount> formats;
    std::array<std::optional<std::string>, kFamilyCount> arguments;
    std::optional<std::string> noCard;
    std::optional<int> wiegandBits;
    std::optional<std::string> byteOrder;

    // Options given after the file override it.
    void overrideWith(const SettingsPatch& later);
    ReaderSettings appliedTo(ReaderSettings base) const;
    // Whether no setting is given at all.
    bool empty() const;
    bool operator==(const SettingsPatch&) const = default;
};

// The key ("ZNOC") and value of every text setting the patch gives, in the order of
// writing: the format strings, argument lists, no-card text and byte order.
std::vector<std::pair<std::string, std::string>> PatchTexts(const SettingsPatch& patch);
// The key of every setting the patch gives, in the order of writing.
std::vector<std::string> PatchKeys(const SettingsPatch& patch);

// --- checks of values a user gives ------------------------------------------------------

// The item index of a Wiegand bit count, or nothing when this tool offers no such type.
std::optional<int> WiegandIndexOf(int bits);
// The largest bit count a reader can report: its reply carries two decimal digits.
inline constexpr int kMaxReportedWiegandBits = 99;
// Exactly eight decimal digits.
bool IsByteOrder(std::string_view text);
// The first byte of `text` that no set command may carry: CR ends the command early, and
// LF, TAB and NUL break the reader's reply to "ZGET\r" apart. Its offset, or nothing.
std::optional<std::size_t> ControlByteIn(std::string_view text);
// How such a byte is written as text, escape sequences as typed: "\\r" for CR.
std::string_view ControlByteEscape(char c);
// "CR", "LF", "TAB" or "NUL".
std::string_view ControlByteName(char c);

// --- comparing ------------------------------------------------------------------------

// The keys of every setting, the version aside, that differs between the two, in the
// order of writing.
std::vector<std::string> DifferingSettings(const ReaderSettings& expected,
                                           const ReaderSettings& actual);

} // namespace vantrel
