#pragma once
// The output preview: the text the reader would send for a card with eight test bytes,
// followed by the no-card text, or the fault of the argument list.

#include <string>
#include <string_view>

namespace vantrel {

// The text the reader would send, or the fault that keeps the preview from showing it
// (an argument list's, or a text too long): exactly one of the two is set.
struct PreviewResult
{
    std::string text;  // up to its first NUL
    std::string error; // empty when `text` stands
    bool ok() const { return error.empty(); }
};

// Everything as ANSI bytes. `testData` is the test-data field's text with unfilled
// positions as blanks; `format`, `arguments` and `noCard` as typed (escapes undecoded).
// Returns what the result box shows: the text up to its first NUL, or an error text.
PreviewResult PreviewText(std::string_view testData, std::string_view format,
                          std::string_view arguments, std::string_view noCard);
// What the result box shows: the text, or the fault in its place.
std::string EvaluatePreview(std::string_view testData, std::string_view format,
                            std::string_view arguments, std::string_view noCard);

} // namespace vantrel
