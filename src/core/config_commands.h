#pragma once
// The reader's configuration command set from the host's side: one set command per
// setting ("Z" and three capital letters, the value, one CR), each with the text that
// acknowledges it, the store command and the read-all command. Everything here is bytes
// in the ANSI code page; what went wrong is told by the command's key, and each front end
// words it.

#include "core/format_table.h"
#include "core/reader_settings.h"
#include "core/setting_keys.h"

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

struct ConfigCommand
{
    std::string key;   // "ZFMT"
    std::string bytes; // exactly what goes on the wire
    std::string ack;   // the text whose arrival acknowledges it
    std::chrono::milliseconds timeout{1000};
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

// What keeps settings from being written, checked before anything is sent: a value too
// long for a command (refused whole, never cut), a value holding a byte no command may
// carry (CR, LF, TAB or NUL: see ControlByteIn), or no Wiegand type (a bit count no
// reader can report, as when the window's list has no selection).
struct WriteProblem
{
    enum class Kind { TooLong, ControlByte, NoWiegand };
    Kind kind = Kind::TooLong;
    std::string key;
    std::size_t bytes = 0;                    // TooLong: the value's length
    std::size_t limit = kMaxConfigValueBytes; // TooLong: the most a command may carry
    char controlByte = 0;                     // ControlByte: the first such byte

    bool operator==(const WriteProblem&) const = default;
};
std::optional<WriteProblem> FindWriteProblem(const ReaderSettings& settings);

// The fourteen set commands in the order they are written. The settings must have
// passed FindWriteProblem.
std::vector<ConfigCommand> SettingCommands(const ReaderSettings& settings);

// "ZSAV\r": the reader stores what was set.
ConfigCommand SaveCommand();

// "ZGET\r": the reader reports every setting; its reply ends with the first CR.
ConfigCommand ReadAllCommand();

} // namespace vantrel
