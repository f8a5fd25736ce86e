#pragma once
// The reader's configuration command set from the host's side: one set command per
// setting ("Z" and three capital letters, the value, one CR), each with the text that
// acknowledges it, the store command and the read-all command. Everything here is bytes
// in the ANSI code page; the failure messages are UTF-8 for the window to show.

#include "core/format_table.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Bit counts of the Wiegand output, indexed by the item index of the Wiegand list.
inline constexpr std::array<int, 7> WiegandBitCounts = {26, 34, 37, 40, 42, 50, 58};

// The reader takes a command of at most 255 bytes: key (4), value, CR.
inline constexpr std::size_t kMaxConfigValueBytes = 250;

// The byte-order field's text before anything was typed into it.
inline constexpr std::string_view kDefaultByteOrderShown = "0-1-2-3-4-5-6-7";

// What a writing sends, taken from the window once at its start so that edits made
// while it waits for the reader cannot mix into it.
struct ConfigSettings
{
    FormatTable table;
    std::string noCard{kDefaultNoCard}; // escapes as typed
    int wiegandIndex = 0;               // item index of the Wiegand list
    bool compatibility = false;
    std::string byteOrderShown{kDefaultByteOrderShown}; // the byte-order field as shown
};

struct ConfigCommand
{
    std::string key;   // "ZFMT"
    std::string bytes; // exactly what goes on the wire
    std::string ack;   // the text whose arrival acknowledges it
    std::chrono::milliseconds timeout{1000};
    std::string failureMessage; // UTF-8, shown when the acknowledgement does not come
};

// The byte order as sent: the shown text without the dashes that separate its eight
// positions. Text laid out by LayOutByteOrder comes back exactly, dashes inside the
// value included; any other text loses dashes as the field always has (the first dash,
// once per character still ahead of the counter).
std::string ByteOrderValue(std::string_view shown);

// A read byte order as the field shows it: a dash after each of the first seven
// positions, "_" in each position the value does not reach, characters beyond the
// eighth kept behind the last position ("0123" -> "0-1-2-3-_-_-_-_").
std::string LayOutByteOrder(std::string_view value);

// Why these settings cannot be written (a UTF-8 message naming the setting), or nothing.
// Checked before anything is sent: a value that does not fit a command is refused
// whole rather than cut.
std::optional<std::string> WriteRefusal(const ConfigSettings& settings);

// The fourteen set commands in the order they are written. The settings must have
// passed WriteRefusal.
std::vector<ConfigCommand> SettingCommands(const ConfigSettings& settings);

// "ZSAV\r": the reader stores what was set.
ConfigCommand SaveCommand();

// "ZGET\r": the reader reports every setting; its reply ends with the first CR.
ConfigCommand ReadAllCommand();

// The message (UTF-8) when the port went away while the reader was being talked to.
std::string ConnectionLostMessage(std::string_view portName);

// What a writing that stopped at `failedKey` leaves in the reader (UTF-8): settings set
// but not stored, or, when the store itself failed, all set and none stored.
std::string PartlyWrittenNote(std::string_view failedKey);

} // namespace vantrel
