#include "link/round_trips.h"

#include <map>
#include <mutex>

namespace vantrel {

namespace {

struct RoundTrips
{
    std::mutex mutex;
    std::map<std::string, std::chrono::milliseconds> byAddress;
};

RoundTrips& roundTrips()
{
    static RoundTrips table;
    return table;
}

} // namespace

std::optional<std::chrono::milliseconds> knownRoundTrip(const std::string& hostAndPort)
{
    RoundTrips& table = roundTrips();
    std::lock_guard<std::mutex> hold(table.mutex);
    const auto found = table.byAddress.find(hostAndPort);
    if (found == table.byAddress.end())
        return std::nullopt;
    return found->second;
}

void rememberRoundTrip(const std::string& hostAndPort, std::chrono::milliseconds roundTrip)
{
    RoundTrips& table = roundTrips();
    std::lock_guard<std::mutex> hold(table.mutex);
    table.byAddress[hostAndPort] = roundTrip;
}

} // namespace vantrel
