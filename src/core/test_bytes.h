#pragma once
// The eight test bytes of the preview, read from the test-data field's text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr int kTestByteCount = 8;
using TestBytes = std::array<std::uint8_t, kTestByteCount>;

// Reads `token` the way scanf's "%X" does (leading white space, an optional sign, an
// optional 0x, the longest run of hex digits) and keeps the low 8 bits. A token that holds
// no such number gives 0.
std::uint8_t ReadHexByte(std::string_view token);

// `text` is the field's text with unfilled positions as blanks. Positions 0 to 6 each take
// the text before the next blank, position 7 all that remains; so a blank inside a group
// shifts the groups after it ("1  22 33 ..." gives 01, 00, 22, 33 ...).
TestBytes ReadTestBytes(std::string_view text);

// Test bytes typed where no field guides the typing (an option of the command line):
// exactly eight pairs of hexadecimal digits, with or without blanks between the pairs
// ("11 22 33 44 55 66 77 88", "1122334455667788"), as the field's text ("11 22 33 44 55 66
// 77 88"). Anything else gives nothing: a lone digit would shift every byte after it.
std::optional<std::string> StrictTestDataText(std::string_view given);

} // namespace vantrel
