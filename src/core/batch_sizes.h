#pragma once
// How apply cuts the doors it targets into batches, each finished and verified before the
// next starts: "1,10%,100%" is a first door alone, then a tenth of the doors, then the
// rest. Each item is the size of the next batch and the last one repeats until every door
// is in a batch; a percentage is of the doors targeted, rounded up, at least one door.

#include "core/door_share.h"

#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

using BatchSizes = std::vector<DoorShare>;

// A comma list of door counts and percentages; 0 and 0% are refused (NoBatchSize).
std::variant<BatchSizes, DoorShareFault> ParseBatchSizes(std::string_view text);

// How many of `doors` doors each batch takes, in order; they add up to `doors`.
std::vector<int> BatchCounts(const BatchSizes& sizes, int doors);

} // namespace vantrel
