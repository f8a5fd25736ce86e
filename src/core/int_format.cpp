/*
 * Renders a printf format over a fixed set of ints in one pass from left to right. Literal bytes
 * are copied; a conversion is parsed into a Field in the order flags, width, precision, length and
 * letter, then checked, given its value and written out with its padding. The read position and
 * the index of the next value are shared by the main loop and its lambdas, so a starred width or
 * precision must be taken before the value it shapes. The first error ends the call and drops the
 * text built so far.
 */
#include "core/int_format.h"

#include "core/ascii.h"

#include <algorithm>
#include <optional>

namespace vantrel {

namespace {

enum class Length { None, Short, Char };

// One parsed conversion. The loop makes a fresh one after each '%', so no flag or size carries
// over to the next.
struct Field
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1; // -1: not given
    Length length = Length::None;
    char conversion = 0;
};

// Digits are read with saturation: only "is it over the cap" matters.
int readNumber(std::string_view f, std::size_t& i)
{
    // Without a digit at i the result is 0 and i stays put, which is how a lone "." comes to mean
    // precision 0.
    int n = 0;
    while (i < f.size() && isDigit(f[i])) {
        // Capping at each step keeps the product near ten million at most, within an int, while a
        // capped result is still far above kMaxFieldSize.
        n = std::min(n * 10 + (f[i] - '0'), 1000000);
        ++i;
    }
    return n;
}

std::string refused(std::string_view conversionText)
{
    std::string text = "Error format: %";
    text.append(conversionText);
    text.append(" not allowed");
    return text;
}

bool isRefusedConversion(char c)
{
    // Strings, pointers, the write-back %n, floating point and the wide/errno extensions.
    constexpr std::string_view kRefused = "sSnpfFeEgGaAmC";
    return kRefused.find(c) != std::string_view::npos;
}

bool isSizeModifier(char c)
{
    constexpr std::string_view kModifiers = "hlLqjzt";
    return kModifiers.find(c) != std::string_view::npos;
}

void appendDigits(std::string& out, std::uint32_t v, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Sixteen is enough: 32 bits take at most 11 digits in octal, the smallest base passed in.
    char buf[16];
    int n = 0;
    // The body runs once even for 0, which so yields one digit. Digits come out lowest first,
    // hence the reversed copy below.
    do {
        buf[n++] = digits[v % base];
        v /= base;
    } while (v != 0);
    while (n > 0)
        out.push_back(buf[--n]);
}

void appendField(std::string& out, const Field& field, std::string_view prefix,
                 std::string_view body, bool zeroPad)
{
    const std::size_t used = prefix.size() + body.size();
    // The width is a minimum and cuts nothing. Comparing before subtracting keeps the unsigned
    // difference from wrapping around.
    const std::size_t pad = field.width > 0 && static_cast<std::size_t>(field.width) > used
                                ? static_cast<std::size_t>(field.width) - used
                                : 0;
    if (field.left) {
        out.append(prefix);
        out.append(body);
        out.append(pad, ' ');
    } else if (zeroPad) {
        // The zeros go between sign and digits: -5 with "%04d" has prefix "-" and body "5", so two
        // zeros are added and the result is "-005".
        out.append(prefix);
        out.append(pad, '0');
        out.append(body);
    } else {
        out.append(pad, ' ');
        out.append(prefix);
        out.append(body);
    }
}

void appendInteger(std::string& out, const Field& field, std::int32_t raw)
{
    std::string prefix;
    std::uint32_t magnitude = 0;
    unsigned base = 10;
    const char conv = field.conversion;
    if (conv == 'd' || conv == 'i') {
        std::int32_t v = raw;
        // The length keeps only the low bits, read as signed: 200 with "%hhd" prints -56.
        if (field.length == Length::Char)
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): %hhd is signed
            v = static_cast<std::int8_t>(raw);
        else if (field.length == Length::Short)
            v = static_cast<std::int16_t>(raw);
        // Unsigned negation keeps INT_MIN exact.
        magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
        // The sign stays out of the digits because precision counts digits alone: -5 with "%.3d"
        // gives "-005". When both flags are set, '+' wins over the blank.
        if (v < 0)
            prefix = "-";
        else if (field.plus)
            prefix = "+";
        else if (field.space)
            prefix = " ";
    } else {
        // A negative value shows its bit pattern: -1 is ffffffff with "%x" and ff with "%hhx".
        magnitude = static_cast<std::uint32_t>(raw);
        if (field.length == Length::Char)
            magnitude &= 0xFFu;
        else if (field.length == Length::Short)
            magnitude &= 0xFFFFu;
        base = conv == 'o' ? 8 : conv == 'u' ? 10 : 16;
    }

    std::string digits;
    // Precision 0 writes no digit for the value 0, though sign and padding remain. With "%#.0o"
    // the '#' step below still puts a "0" there.
    if (!(field.precision == 0 && magnitude == 0))
        appendDigits(digits, magnitude, base, conv == 'X');
    // These zeros must go in before the '#' step, which looks at the first digit: 8 with "%#.3o"
    // is already "010" here and gets no further zero.
    if (field.precision > 0 && digits.size() < static_cast<std::size_t>(field.precision))
        digits.insert(0, static_cast<std::size_t>(field.precision) - digits.size(), '0');
    if (field.alt) {
        if (conv == 'o' && (digits.empty() || digits[0] != '0'))
            digits.insert(0, 1, '0');
        else if ((conv == 'x' || conv == 'X') && magnitude != 0)
            prefix = conv == 'x' ? "0x" : "0X";
    }
    // A precision turns the 0 flag off for integers, and '-' always wins over '0'.
    appendField(out, field, prefix, digits, field.zero && !field.left && field.precision < 0);
}

} // namespace

FormatResult FormatInts(std::string_view format, const FormatValues& values)
{
    const std::size_t nul = format.find('\0');
    if (nul != std::string_view::npos)
        format = format.substr(0, nul);

    FormatResult result;
    std::string& out = result.text;
    // Stars count as well as conversions: "%*.*d" uses three values, for width, precision and the
    // number, in that order.
    int nextValue = 0;
    auto fail = [&result](std::string_view text) {
        result.text.clear();
        result.error = text;
        return result;
    };
    auto takeValue = [&](std::int32_t& v) {
        if (nextValue >= kFormatValueCount)
            return false;
        v = values[nextValue++];
        return true;
    };

    std::size_t i = 0;
    // A '*' width or precision takes the next of the eight values; "*2$" would name one
    // by its position instead.
    auto takeStar = [&](std::int32_t& v) -> std::optional<std::string_view> {
        ++i;
        // A copy of the position looks ahead for "digits then $". Without the '$' those digits
        // stay unread, so the 5 in "%*5d" is later refused as an unknown conversion.
        std::size_t j = i;
        readNumber(format, j);
        if (j > i && j < format.size() && format[j] == '$')
            return kErrorFormatPositional;
        if (!takeValue(v))
            return kErrorFormatTooManyValues;
        return std::nullopt;
    };
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }

        Field field;
        // Flags may repeat and come in any order.
        for (; i < format.size(); ++i) {
            const char f = format[i];
            if (f == '-')
                field.left = true;
            else if (f == '+')
                field.plus = true;
            else if (f == ' ')
                field.space = true;
            else if (f == '#')
                field.alt = true;
            else if (f == '0')
                field.zero = true;
            else
                break;
        }

        bool widthGiven = false;
        // Held in 64 bits because a starred width may be INT_MIN, whose magnitude does not fit in
        // 32.
        std::int64_t width = 0;
        if (i < format.size() && format[i] == '*') {
            std::int32_t v = 0;
            if (const auto error = takeStar(v))
                return fail(*error);
            width = v;
            // A negative width from the values is the '-' flag with its magnitude.
            if (width < 0) {
                field.left = true;
                width = -width;
            }
            widthGiven = true;
        } else if (i < format.size() && isDigit(format[i])) {
            width = readNumber(format, i);
            if (i < format.size() && format[i] == '$')
                return fail(kErrorFormatPositional);
            widthGiven = true;
        }
        // Tested after the sign is gone and before the narrowing to int, so a starred -300 is
        // refused just like 300.
        if (widthGiven && width > kMaxFieldSize)
            return fail(kErrorFormatWidth);
        field.width = static_cast<int>(width);

        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                std::int32_t v = 0;
                if (const auto error = takeStar(v))
                    return fail(*error);
                // A negative precision from the values counts as none given.
                field.precision = v < 0 ? -1 : (v > kMaxFieldSize ? kMaxFieldSize + 1 : v);
            } else {
                field.precision = readNumber(format, i);
            }
            // A starred value above the cap was stored as one more than the cap, so typed and
            // starred precisions meet in this one test.
            if (field.precision > kMaxFieldSize)
                return fail(kErrorFormatPrecision);
        }

        // The modifiers are taken as one run of any length and judged further down, so that a
        // refusal can quote them whole: "%-5lld" is reported as "%lld".
        const std::size_t lengthStart = i;
        while (i < format.size() && isSizeModifier(format[i]))
            ++i;
        const std::string_view length = format.substr(lengthStart, i - lengthStart);

        if (i >= format.size()) {
            // glibc gives up on the whole call here; a half-written conversion is refused.
            return fail(kErrorFormatPercentAtEnd);
        }
        const char conv = format[i++];
        const std::string_view asTyped = format.substr(lengthStart, i - lengthStart);

        // Only the bare "%%" is a percent sign; glibc ignores flags on it, other libraries
        // do not, so the preview refuses rather than guess.
        if (conv == '%')
            return fail(kErrorFormatPercentFlags);
        // The letter and its modifiers are judged before a value is taken, so a ninth conversion
        // "%s" is reported for its letter and not for the number of values.
        if (isRefusedConversion(conv))
            return fail(refused(asTyped));
        const bool integer =
            conv == 'd' || conv == 'i' || conv == 'u' || conv == 'o' || conv == 'x' || conv == 'X';
        if (!integer && conv != 'c')
            return fail(kErrorFormatUnknown);
        if (length == "h")
            field.length = Length::Short;
        else if (length == "hh")
            field.length = Length::Char;
        else if (!length.empty())
            return fail(refused(asTyped));
        // "%hc" is not defined by C; only the plain "%c" takes an int.
        if (conv == 'c' && field.length != Length::None)
            return fail(refused(asTyped));

        field.conversion = conv;
        std::int32_t value = 0;
        if (!takeValue(value))
            return fail(kErrorFormatTooManyValues);
        if (conv == 'c') {
            // Only the low byte is written: 0x141 gives 'A', and 0 puts a NUL into the text
            // without ending it.
            const char byte = static_cast<char>(static_cast<unsigned char>(value));
            // The 0 flag and the precision do nothing for %c in glibc: blanks pad it.
            appendField(out, field, {}, std::string_view(&byte, 1), false);
        } else {
            appendInteger(out, field, value);
        }
    }
    return result;
}

} // namespace vantrel
