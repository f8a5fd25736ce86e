#pragma once
// When a rollout in batches stops: once more than `value` doors (or, for a percentage, more
// than that share of the doors applied so far) have failed, no further batch starts.

#include "core/door_share.h"

#include <string_view>
#include <variant>

namespace vantrel {

using FailureLimit = DoorShare;

// "0", "3" or "5%".
std::variant<FailureLimit, DoorShareFault> ParseFailureLimit(std::string_view text);

// Whether `failed` failures among `applied` doors are more than `limit` allows.
bool FailuresExceed(const FailureLimit& limit, int failed, int applied);

} // namespace vantrel
