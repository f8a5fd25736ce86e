#include "core/arguments.h"

#include "core/ascii.h"

namespace vantrel {

namespace {

// The length counts the letter too, so a row needs length - 1 digit texts; a missing one would be
// empty and read as success.
struct Kind
{
    char letter;
    std::size_t length;
    std::string_view lengthError;
    std::array<std::string_view, 4> digitErrors;
};

constexpr std::array<Kind, 3> kKinds = {{
    {'b', 2, kErrorLenB, {kErrorBytenumB}},
    {'w', 3, kErrorLenW, {kErrorBytenum1W, kErrorBytenum2W}},
    {'i', 5, kErrorLenI, {kErrorBytenum1I, kErrorBytenum2I, kErrorBytenum3I, kErrorBytenum4I}},
}};

// Checks one argument and sets the selectors of its slot; returns the fault or empty.
std::string_view parseOne(std::string_view arg, ArgumentSlot& slot)
{
    if (arg.size() < 2)
        return kErrorLenArg;
    for (const Kind& kind : kKinds) {
        if (arg[0] != kind.letter)
            continue;
        if (arg.size() != kind.length)
            return kind.lengthError;
        // Digits are stored as they pass: "w1b" sets the first selector to 1, then fails on the
        // second.
        for (std::size_t k = 1; k < kind.length; ++k) {
            if (!isDigit(arg[k]))
                return kind.digitErrors[k - 1];
            slot.selectors[k - 1] = arg[k] - '0';
        }
        return {};
    }
    return kErrorUnknownType;
}

} // namespace

std::uint32_t ArgumentSlot::value(const TestBytes& bytes) const
{
    std::uint32_t v = 0;
    // Goes from the most significant selector down: "w23" with byte 2 = 0x34 and byte 3 = 0x12
    // gives 0x1234.
    for (int k = 3; k >= 0; --k) {
        const int sel = selectors[k];
        const std::uint32_t byte = (sel >= 0 && sel < kTestByteCount) ? bytes[sel] : 0u;
        v = (v << 8) | byte;
    }
    return v;
}

ParsedArguments ParseArguments(std::string_view list)
{
    ParsedArguments result;
    // Covers the whole list before any piece is parsed, so "b x" is refused for its x, not for the
    // short b.
    for (const char c : list) {
        if (!(isDigit(c) || c == ' ' || c == 'b' || c == 'w' || c == 'i')) {
            result.error = kErrorCharInArg;
            return result;
        }
    }
    int slot = 0;
    std::size_t pos = 0;
    while (true) {
        pos = list.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            break;
        std::size_t end = list.find(' ', pos);
        if (end == std::string_view::npos)
            end = list.size();
        // Must come before parseOne, whose slot argument would otherwise lie past the end of the
        // array.
        if (slot == kSlotCount) {
            result.error = kErrorTooManyArgs;
            return result;
        }
        const std::string_view fault =
            parseOne(list.substr(pos, end - pos), result.argumentSlots[slot]);
        if (!fault.empty()) {
            result.error = fault;
            return result;
        }
        ++slot;
        pos = end;
    }
    return result;
}

std::array<std::uint32_t, kSlotCount> SlotValues(const ArgumentSlots& argumentSlots,
                                                 const TestBytes& bytes)
{
    std::array<std::uint32_t, kSlotCount> values{};
    for (int k = 0; k < kSlotCount; ++k)
        values[k] = argumentSlots[k].value(bytes);
    return values;
}

} // namespace vantrel
