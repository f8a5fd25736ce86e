#pragma once
// UTF-8 and UTF-16 for the texts that leave the program as JSON: the JSON library speaks
// UTF-8 only, the window and the code page speak UTF-16.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;
// The byte order mark a Windows editor puts before UTF-8 text.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A lone surrogate (possible in a QString) has no UTF-8 form; it becomes U+FFFD so that
// a JSON writer never meets invalid UTF-8.
std::string toUtf8(std::u16string_view text);

// Malformed sequences (a hand-edited file, a wrong mark) become U+FFFD, one per bad byte.
std::u16string fromUtf8(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (plain ASCII is).
bool isUtf8(std::string_view bytes);
// The offset of the first byte that does not belong to well-formed UTF-8 (the byte that
// starts a malformed sequence), or nothing when all of `bytes` is UTF-8.
std::optional<std::size_t> firstNonUtf8Byte(std::string_view bytes);

// Two bytes per unit, in the order given; an odd last byte becomes U+FFFD.
std::u16string fromUtf16(std::string_view bytes, bool bigEndian);

} // namespace vantrel
