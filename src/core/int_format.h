#pragma once
// Applies a printf format to exactly eight int values without the C library: only the
// integer conversions d i u o x X c and "%%" (with flags, width, precision, '*' and the
// h/hh modifiers) are carried out. Anything that would read a value as an address, a
// wider or floating-point type, or read beyond the eighth value is refused with an error
// text instead of being applied.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr int kFormatValueCount = 8;
using FormatValues = std::array<std::int32_t, kFormatValueCount>;

// A field wider or more precise than any reader can send is refused, which also bounds
// the size of the result: at most kMaxFieldSize + a few bytes per conversion.
inline constexpr int kMaxFieldSize = 255;

inline constexpr std::string_view kErrorFormatUnknown = "Error format: unknown conversion";
inline constexpr std::string_view kErrorFormatPercentAtEnd = "Error format: % at end";
inline constexpr std::string_view kErrorFormatPercentFlags = "Error format: %% with flags";
inline constexpr std::string_view kErrorFormatPositional = "Error format: positional not allowed";
inline constexpr std::string_view kErrorFormatTooManyValues = "Error format: more than 8 values";
inline constexpr std::string_view kErrorFormatWidth = "Error format: width > 255";
inline constexpr std::string_view kErrorFormatPrecision = "Error format: precision > 255";
// A refused conversion is named as typed without flags and width: "Error format: %s not
// allowed", "Error format: %lld not allowed".

struct FormatResult
{
    std::string text;  // may hold NUL bytes written by "%c"
    std::string error; // empty on success; then `text` is what printf would write
    bool ok() const { return error.empty(); }
};

// `format` ends at its end or at its first NUL, like a C string.
FormatResult FormatInts(std::string_view format, const FormatValues& values);

} // namespace vantrel
