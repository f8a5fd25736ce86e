#include "core/batch_sizes.h"

#include <algorithm>

namespace vantrel {

std::variant<BatchSizes, DoorShareFault> ParseBatchSizes(std::string_view text)
{
    BatchSizes sizes;
    for (;;) {
        const auto comma = text.find(',');
        auto item = ParseDoorShare(text.substr(0, comma));
        if (auto* fault = std::get_if<DoorShareFault>(&item))
            return std::move(*fault);
        const DoorShare share = std::get<DoorShare>(item);
        if (share.value == 0)
            return DoorShareFault{DoorShareFault::Kind::NoBatchSize,
                                  std::to_string(share.value) + (share.percent ? "%" : "")};
        sizes.push_back(share);
        if (comma == std::string_view::npos)
            return sizes;
        text.remove_prefix(comma + 1);
    }
}

std::vector<int> BatchCounts(const BatchSizes& sizes, int doors)
{
    std::vector<int> counts;
    int left = doors;
    for (std::size_t i = 0; left > 0 && !sizes.empty(); ++i) {
        const DoorShare& share = sizes[std::min(i, sizes.size() - 1)];
        const int count = std::min(left, std::max(1, DoorsOf(share, doors)));
        counts.push_back(count);
        left -= count;
    }
    if (sizes.empty() && doors > 0)
        counts.push_back(doors);
    return counts;
}

} // namespace vantrel
