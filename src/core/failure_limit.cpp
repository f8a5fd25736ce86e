#include "core/failure_limit.h"

#include <cstdint>

namespace vantrel {

std::variant<FailureLimit, DoorShareFault> ParseFailureLimit(std::string_view text)
{
    return ParseDoorShare(text);
}

bool FailuresExceed(const FailureLimit& limit, int failed, int applied)
{
    if (!limit.percent)
        return failed > limit.value;
    // Exact in integers: failed / applied > value / 100.
    return std::int64_t(failed) * 100 > std::int64_t(limit.value) * applied;
}

} // namespace vantrel
