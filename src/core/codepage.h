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

// For texts that leave the program as Unicode and must come back byte for byte (the
// settings as JSON): a byte from 0x80 to 0x9F that the code page leaves undefined (0x98 in
// Windows-1251) becomes the C1 control of the same number (U+0098) instead of U+FFFD,
// and toAnsiExact turns that control back into the byte. Everything else is as
// fromAnsi and toAnsi have it.
std::u16string fromAnsiExact(std::string_view bytes);
std::string toAnsiExact(std::u16string_view text, bool* lossless = nullptr);

} // namespace vantrel
