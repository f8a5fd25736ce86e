#include "core/preview.h"

#include "core/arguments.h"
#include "core/escapes.h"
#include "core/int_format.h"
#include "core/test_bytes.h"

namespace vantrel {

namespace {

// The reader keeps each of these texts in a 256-byte buffer with its NUL; a longer text
// is refused rather than cut, so the preview never shows something the reader would not
// hold.
constexpr std::size_t kMaxTextLength = 255;
constexpr std::string_view kErrorLenFormat = "Error len format > 255";
constexpr std::string_view kErrorLenArguments = "Error len args > 255";
constexpr std::string_view kErrorLenNoCard = "Error len no card > 255";

} // namespace

PreviewResult PreviewText(std::string_view testData, std::string_view format,
                          std::string_view arguments, std::string_view noCard)
{
    const auto fault = [](std::string_view error) { return PreviewResult{{}, std::string(error)}; };
    if (format.size() > kMaxTextLength)
        return fault(kErrorLenFormat);
    if (arguments.size() > kMaxTextLength)
        return fault(kErrorLenArguments);
    if (noCard.size() > kMaxTextLength)
        return fault(kErrorLenNoCard);

    const TestBytes bytes = ReadTestBytes(testData);
    const ParsedArguments parsed = ParseArguments(arguments);
    if (!parsed.ok())
        return fault(parsed.error);

    FormatValues values{};
    const auto slotValues = SlotValues(parsed.argumentSlots, bytes);
    for (int k = 0; k < kFormatValueCount; ++k)
        values[k] = static_cast<std::int32_t>(slotValues[k]);

    FormatResult formatted = FormatInts(DecodeEscapes(format), values);
    if (!formatted.ok())
        return fault(formatted.error);

    std::string result = std::move(formatted.text);
    result += DecodeEscapes(noCard);
    // What the result box shows ends at the first NUL (a "%c" of 0).
    const std::size_t nul = result.find('\0');
    if (nul != std::string::npos)
        result.resize(nul);
    return {std::move(result), {}};
}

std::string EvaluatePreview(std::string_view testData, std::string_view format,
                            std::string_view arguments, std::string_view noCard)
{
    PreviewResult result = PreviewText(testData, format, arguments, noCard);
    return result.ok() ? std::move(result.text) : std::move(result.error);
}

} // namespace vantrel
