#pragma once
// The shell's patterns, for door names and for the site files a site includes.

#include <string_view>

namespace vantrel {

// Whether `text` is a shell pattern: it holds '*', '?' or '['.
bool IsShellPattern(std::string_view text);
// The shell's matching of a name ('*' any run of characters, '?' one, "[ab]", "[a-z]" and
// "[!ab]" one of a set or not of it). A name starting with '.' is matched only by a pattern
// that starts with one, as the shell leaves hidden files out of "*".
bool MatchesShellPattern(std::string_view pattern, std::string_view name);

} // namespace vantrel
