#pragma once
// The argument language: "b" d, "w" d1 d2, "i" d1 d2 d3 d4, separated by blanks. Each
// argument fills one of eight slots; its digits name test bytes, least significant first.

#include "core/test_bytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr int kSlotCount = 8;

// Byte numbers 8 and 9 are accepted but name no test byte; they read as 0.
struct ArgumentSlot
{
    static constexpr int kConstantZero = -1;
    // Byte number 0..9 or kConstantZero, least significant byte first.
    std::array<int, 4> selectors{kConstantZero, kConstantZero, kConstantZero, kConstantZero};

    std::uint32_t value(const TestBytes& bytes) const;
};

using ArgumentSlots = std::array<ArgumentSlot, kSlotCount>;

// The faults of an argument list, in the order in which they are checked.
inline constexpr std::string_view kErrorCharInArg = "Error char in arg";
inline constexpr std::string_view kErrorLenArg = "Error len arg < 2";
inline constexpr std::string_view kErrorLenB = "Error len for b";
inline constexpr std::string_view kErrorBytenumB = "Error bytenum for b";
inline constexpr std::string_view kErrorLenW = "Error len for w";
inline constexpr std::string_view kErrorBytenum1W = "Error bytenum 1 for w";
inline constexpr std::string_view kErrorBytenum2W = "Error bytenum 2 for w";
inline constexpr std::string_view kErrorLenI = "Error len for i";
inline constexpr std::string_view kErrorBytenum1I = "Error bytenum 1 for i";
inline constexpr std::string_view kErrorBytenum2I = "Error bytenum 2 for i";
inline constexpr std::string_view kErrorBytenum3I = "Error bytenum 3 for i";
inline constexpr std::string_view kErrorBytenum4I = "Error bytenum 4 for i";
inline constexpr std::string_view kErrorUnknownType = "Error unknown type";
// Only eight slots exist; a ninth argument is reported rather than dropped so that the
// preview never hides part of what was typed.
inline constexpr std::string_view kErrorTooManyArgs = "Error args count > 8";

struct ParsedArguments
{
    ArgumentSlots argumentSlots{};
    std::string error; // empty when the list is valid
    bool ok() const { return error.empty(); }
};

// Slots without an argument keep all selectors at the constant zero (value 0).
ParsedArguments ParseArguments(std::string_view list);

std::array<std::uint32_t, kSlotCount> SlotValues(const ArgumentSlots& argumentSlots,
                                                 const TestBytes& bytes);

} // namespace vantrel
