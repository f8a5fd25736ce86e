#include "core/time_left.h"

namespace vantrel {

std::optional<std::chrono::seconds> timeLeft(std::chrono::milliseconds elapsed, int done, int total)
{
    if (done <= 0 || done >= total || elapsed.count() < 0)
        return std::nullopt;
    const long long left = elapsed.count() * (total - done) / done;
    return std::chrono::seconds{(left + 999) / 1000};
}

} // namespace vantrel
