#pragma once
// The escape syntax of format strings and of the no-card text: backslash followed by
// backslash, n, r, t or x and two characters. Everything else after a backslash is text.

#include <string>
#include <string_view>

namespace vantrel {

// Returns the decoded bytes up to (not including) the first NUL, which a \x00 escape or a
// NUL already in `text` produces. Never longer than `text`.
std::string DecodeEscapes(std::string_view text);

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1.
int HexDigitValue(char c);

} // namespace vantrel
