#include "core/escapes.h"

#include <algorithm>

namespace vantrel {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string DecodeEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            ++i;
        } else {
            const char next = text[i + 1];
            switch (next) {
            case '\\':
                out.push_back('\\');
                i += 2;
                break;
            case 'n':
                out.push_back('\n');
                i += 2;
                break;
            case 'r':
                out.push_back('\r');
                i += 2;
                break;
            case 't':
                out.push_back('\t');
                i += 2;
                break;
            case 'x': {
                // The escape always swallows two characters after the x (fewer at the end of
                // the text); only a leading run of hex digits among them gives the value, so
                // "\xG4" is the byte 0 and "\x4G" the byte 4.
                const std::size_t start = i + 2;
                const std::size_t taken = std::min<std::size_t>(2, text.size() - start);
                int value = 0;
                for (std::size_t k = 0; k < taken; ++k) {
                    const int d = HexDigitValue(text[start + k]);
                    if (d < 0)
                        break;
                    value = value * 16 + d;
                }
                out.push_back(static_cast<char>(value & 0xFF));
                i = start + taken;
                break;
            }
            default:
                // Kept as an ordinary character; what follows is decoded on its own.
                out.push_back(c);
                ++i;
                break;
            }
        }
    }
    // The decoded text is a C string for the reader: it ends at its first NUL.
    const std::size_t nul = out.find('\0');
    if (nul != std::string::npos)
        out.resize(nul);
    return out;
}

} // namespace vantrel
