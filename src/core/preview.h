#pragma once
// The output preview: the text the reader would send for a card with eight test bytes,
// followed by the no-card text, or the fault of the argument list.

#include <string>
#include <string_view>

namespace vantrel {

// Everything as ANSI bytes. `testData` is the test-data field's text with unfilled
// positions as blanks; `format`, `arguments` and `noCard` as typed (escapes undecoded).
// Returns what the result box shows: the text up to its first NUL, or an error text.
std::string EvaluatePreview(std::string_view testData, std::string_view format,
                            std::string_view arguments, std::string_view noCard);

} // namespace vantrel
