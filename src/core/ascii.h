#pragma once
// Tests on the ASCII that format strings, argument lists and port names are written in:
// they take a char as it comes (<cctype>'s take an int and fault on a negative one) and
// mean the ten digits whatever the locale.

namespace vantrel {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace vantrel
