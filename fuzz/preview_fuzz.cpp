// The preview takes four texts a person types: test bytes, a format, an argument list and
// a no-card text. The input is those four, separated by NUL bytes (which no editor lets a
// person type). For a format made only of integer conversions the C library's snprintf is
// the reference: the preview must accept it and show exactly snprintf's text on the same
// eight values, followed by the no-card text, up to the first NUL.
#include "core/arguments.h"
#include "core/escapes.h"
#include "core/preview.h"
#include "core/test_bytes.h"
#include "oracle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Written apart from the formatter under test: whether `format` holds only conversions
// that snprintf may be given eight ints for (d i u o x X c, flags, width and precision up
// to 255 or '*', h or hh, and a bare "%%"), using at most eight values. `starred` tells
// whether a width or precision is taken from a value.
bool integerOnly(std::string_view format, bool& starred)
{
    int used = 0;
    starred = false;
    std::size_t i = 0;
    auto number = [&](int& into) {
        into = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            into = into * 10 + (format[i++] - '0');
            if (into > 255)
                return false;
        }
        return true;
    };
    while (i < format.size()) {
        if (format[i++] != '%')
            continue;
        if (i < format.size() && format[i] == '%') {
            ++i;
            continue;
        }
        while (i < format.size() &&
               std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            ++i;
        int field = 0;
        if (i < format.size() && format[i] == '*') {
            ++i;
            ++used;
            starred = true;
        } else if (!number(field)) {
            return false;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                ++i;
                ++used;
                starred = true;
            } else if (!number(field)) {
                return false;
            }
        }
        bool modified = false;
        if (i < format.size() && format[i] == 'h') {
            modified = true;
            ++i;
            if (i < format.size() && format[i] == 'h')
                ++i;
        }
        if (i == format.size())
            return false;
        const char conversion = format[i++];
        if (std::string_view("diuoxX").find(conversion) == std::string_view::npos &&
            !(conversion == 'c' && !modified))
            return false;
        if (++used > 8)
            return false;
    }
    return true;
}

std::string_view nextField(std::string_view& rest)
{
    const std::size_t nul = rest.find('\0');
    const std::string_view field = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view testData = nextField(rest);
    const std::string_view format = nextField(rest);
    const std::string_view arguments = nextField(rest);
    const std::string_view noCard = rest;

    const std::string shown = vantrel::EvaluatePreview(testData, format, arguments, noCard);
    FUZZ_CHECK(shown.find('\0') == std::string::npos, "result box text holds a NUL");

    const auto parsed = vantrel::ParseArguments(arguments);
    if (format.size() > 255 || arguments.size() > 255 || noCard.size() > 255 || !parsed.ok())
        return 0;
    const std::string decoded = vantrel::DecodeEscapes(format);
    bool starred = false;
    if (!integerOnly(decoded, starred))
        return 0;
    // A width or precision taken from a value may exceed what a reader can send, and
    // is then refused rather than applied.
    if (starred &&
        (shown == "Error format: width > 255" || shown == "Error format: precision > 255"))
        return 0;

    const auto values = vantrel::SlotValues(parsed.argumentSlots, vantrel::ReadTestBytes(testData));
    std::array<int, 8> v{};
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = static_cast<int>(values[k]);
    static char buffer[1 << 16];
    const int n = std::snprintf(buffer, sizeof buffer, decoded.c_str(), v[0], v[1], v[2], v[3],
                                v[4], v[5], v[6], v[7]);
    FUZZ_CHECK(n >= 0 && n < int(sizeof buffer), "snprintf failed on an integer-only format");
    std::string expected(buffer, static_cast<std::size_t>(n));
    expected += vantrel::DecodeEscapes(noCard);
    expected = expected.substr(0, expected.find('\0'));
    if (shown != expected) {
        std::fprintf(stderr, "format [%s]\npreview [%s]\nsnprintf [%s]\n", decoded.c_str(),
                     shown.c_str(), expected.c_str());
        FUZZ_CHECK(false, "preview differs from snprintf");
    }
    return 0;
}
