#pragma once
// A number of doors as a rollout is told it: a door count ("25") or a share of the doors
// targeted ("10%"), the items of a batch list and the bound on failures alike.

#include <string>
#include <string_view>
#include <variant>

namespace vantrel {

struct DoorShare
{
    int value = 0;
    bool percent = false;
    bool operator==(const DoorShare&) const = default;
};

// Why a text is no batch list or no bound on failures; `item` is the part at fault as
// written (the whole text for a bound).
struct DoorShareFault
{
    enum class Kind {
        Empty,          // nothing, or nothing between two commas
        NotANumber,     // neither a count nor a percentage
        NoBatchSize,    // 0 or 0%: a batch of no door would never end the rollout
        PercentOver100, // more than every door
    };
    Kind kind = Kind::Empty;
    std::string item;
    bool operator==(const DoorShareFault&) const = default;
};

// "25" or "10%" (blanks around it allowed); counts up to a million doors.
std::variant<DoorShare, DoorShareFault> ParseDoorShare(std::string_view text);

// The doors `share` stands for out of `doors`: a percentage rounded up.
int DoorsOf(const DoorShare& share, int doors);

} // namespace vantrel
