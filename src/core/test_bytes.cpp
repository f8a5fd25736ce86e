#include "core/test_bytes.h"

#include "core/escapes.h"

#include <limits>

namespace vantrel {

namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::uint8_t ReadHexByte(std::string_view token)
{
    std::size_t i = 0;
    while (i < token.size() && isCSpace(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    // "0x" is a prefix only; "0x" with no digit after it still reads as the 0.
    if (i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X'))
        i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < token.size(); ++i) {
        const int d = HexDigitValue(token[i]);
        if (d < 0)
            break;
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            overflow = true;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    // Like strtoul, which scanf uses: an out-of-range number saturates, sign or not, and
    // a minus sign negates in unsigned arithmetic.
    if (overflow)
        value = std::numeric_limits<std::uint64_t>::max();
    else if (negative)
        value = 0 - value;
    return static_cast<std::uint8_t>(value & 0xFF);
}

TestBytes ReadTestBytes(std::string_view text)
{
    TestBytes bytes{};
    std::string_view rest = text;
    for (int position = 0; position < kTestByteCount - 1; ++position) {
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) {
            // The field always holds its seven blanks; other texts run out of groups here.
            bytes[position] = ReadHexByte(rest);
            rest = {};
            continue;
        }
        bytes[position] = ReadHexByte(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
    }
    bytes[kTestByteCount - 1] = ReadHexByte(rest);
    return bytes;
}

std::optional<std::string> StrictTestDataText(std::string_view given)
{
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    std::string text;
    int pairs = 0;
    std::size_t i = 0;
    while (i < given.size()) {
        if (pairs > 0)
            while (i < given.size() && given[i] == ' ')
                ++i;
        if (i + 1 >= given.size() || !isHex(given[i]) || !isHex(given[i + 1]))
            return std::nullopt;
        if (pairs > 0)
            text += ' ';
        text += given.substr(i, 2);
        ++pairs;
        i += 2;
    }
    if (pairs != kTestByteCount)
        return std::nullopt;
    return text;
}

} // namespace vantrel
