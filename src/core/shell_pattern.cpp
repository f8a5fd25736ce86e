#include "core/shell_pattern.h"

#include <optional>
#include <utility>

namespace vantrel {

bool IsShellPattern(std::string_view text)
{
    return text.find_first_of("*?[") != std::string_view::npos;
}

bool MatchesShellPattern(std::string_view pattern, std::string_view name)
{
    if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.'))
        return false;
    // Where the last '*' stood and the name's position then, to go back to on a mismatch:
    // linear in practice, never recursive.
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::pair<std::size_t, std::size_t>> star;
    // Whether the bracket expression at `p` takes `c`; `end` is set past it. An unclosed
    // '[' is a plain character, as the shell takes it.
    const auto inSet = [&](std::size_t at, char c, std::size_t* end) -> std::optional<bool> {
        std::size_t i = at + 1;
        const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
        if (negated)
            ++i;
        bool found = false;
        bool first = true;
        for (; i < pattern.size() && (first || pattern[i] != ']'); ++i, first = false) {
            if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
                found = found || (c >= pattern[i] && c <= pattern[i + 2]);
                i += 2;
            } else {
                found = found || c == pattern[i];
            }
        }
        if (i >= pattern.size())
            return std::nullopt;
        *end = i + 1;
        return found != negated;
    };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = std::pair(++p, n);
            continue;
        }
        if (p < pattern.size()) {
            std::size_t end = p + 1;
            std::optional<bool> takes;
            if (pattern[p] == '[')
                takes = inSet(p, name[n], &end);
            if (!takes)
                takes = pattern[p] == '?' || pattern[p] == name[n];
            if (*takes) {
                p = end;
                ++n;
                continue;
            }
        }
        if (!star)
            return false;
        p = star->first;
        n = ++star->second;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
} // namespace vantrel
