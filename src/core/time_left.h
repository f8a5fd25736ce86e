#pragma once
// How long the rest of a job of equal steps (the blocks of a firmware upload) will take, at
// the pace of the steps done so far.

#include <chrono>
#include <optional>

namespace vantrel {

// Rounded up to whole seconds; nothing before the first step is done, nor after the last.
std::optional<std::chrono::seconds> timeLeft(std::chrono::milliseconds elapsed, int done,
                                             int total);

} // namespace vantrel
