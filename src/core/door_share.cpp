#include "core/door_share.h"

#include <charconv>
#include <cstdint>

namespace vantrel {

namespace {

constexpr int kMostDoorsCounted = 1'000'000;

std::string_view withoutBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::variant<DoorShare, DoorShareFault> ParseDoorShare(std::string_view text)
{
    const std::string_view item = withoutBlanks(text);
    if (item.empty())
        return DoorShareFault{DoorShareFault::Kind::Empty, {}};
    DoorShare share;
    share.percent = item.back() == '%';
    const std::string_view digits = share.percent ? item.substr(0, item.size() - 1) : item;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), share.value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        digits.front() == '-' || share.value > kMostDoorsCounted)
        return DoorShareFault{DoorShareFault::Kind::NotANumber, std::string(item)};
    if (share.percent && share.value > 100)
        return DoorShareFault{DoorShareFault::Kind::PercentOver100, std::string(item)};
    return share;
}

int DoorsOf(const DoorShare& share, int doors)
{
    if (!share.percent)
        return share.value;
    return int((std::int64_t(doors) * share.value + 99) / 100);
}

} // namespace vantrel
