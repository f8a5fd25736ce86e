/*
 * Decides which of two version texts is the later. Each text is split into a label and a list of
 * digit strings, and the lists are compared position by position until a pair differs. Differing
 * texts that do not parse, or whose labels differ, get no order.
 */
#include "core/firmware_version.h"

#include <algorithm>
#include <compare>
#include <optional>
#include <vector>

namespace vantrel {

namespace {

// Both members are views into the parsed text, which must outlive them.
struct DottedVersion
{
    std::string_view label;              // what precedes the number, its blank included
    std::vector<std::string_view> parts; // digits only, leading zeros dropped
};

std::optional<DottedVersion> dottedVersion(std::string_view text)
{
    DottedVersion version;
    const std::size_t blank = text.find_last_of(' ');
    if (blank != std::string_view::npos) {
        version.label = text.substr(0, blank + 1);
        text.remove_prefix(blank + 1);
    }
    while (true) {
        const std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        // For zeros alone the search gives npos, and min turns that into the whole length: "0"
        // becomes an empty part, equal to a missing one.
        part.remove_prefix(std::min(part.find_first_not_of('0'), part.size()));
        version.parts.push_back(part);
        if (dot == std::string_view::npos)
            return version;
        text.remove_prefix(dot + 1);
    }
}

// Digits without leading zeros, of any length: the longer is the greater.
std::strong_ordering comparePart(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() <=> b.size();
    // At equal length, character order is number order.
    return a.compare(b) <=> 0;
}

} // namespace

VersionOrder CompareFirmwareVersions(std::string_view version, std::string_view other)
{
    // Settled before parsing, so that "beta" against "beta" is Same and not Unordered.
    if (version == other)
        return VersionOrder::Same;
    const auto a = dottedVersion(version);
    const auto b = dottedVersion(other);
    if (!a || !b || a->label != b->label)
        return VersionOrder::Unordered;
    const std::size_t parts = std::max(a->parts.size(), b->parts.size());
    for (std::size_t i = 0; i < parts; ++i) {
        const std::string_view pa = i < a->parts.size() ? a->parts[i] : std::string_view();
        const std::string_view pb = i < b->parts.size() ? b->parts[i] : std::string_view();
        if (const auto order = comparePart(pa, pb); order != 0)
            return order < 0 ? VersionOrder::Older : VersionOrder::Newer;
    }
    return VersionOrder::Same;
}

} // namespace vantrel
