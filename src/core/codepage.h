#pragma once
// Texts exchanged with the reader, kept in the tables and written to CFG files are
// single-byte strings in the host's ANSI code page. On Windows that is the active code
// page; elsewhere it is Windows-1251, the code page of the hosts these readers come from.

#include <string>
#include <string_view>

namespace vantrel {

// Unicode (UTF-16) to ANSI bytes. A character the code page cannot hold becomes '?';
// `lossless` (when given) is set to false if that happened.
std::string toAnsi(std::u16string_view text, bool* lossless = nullptr);

// ANSI bytes to Unicode (UTF-16). Bytes the code page leaves undefined map to U+FFFD.
std::u16string fromAnsi(std::string_view bytes);

// True when every character of `text` has a byte in the ANSI code page.
bool fitsAnsi(std::u16string_view text);

} // namespace vantrel
