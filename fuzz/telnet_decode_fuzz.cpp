// An RFC 2217 device server is outside input: any bytes, split anywhere. The decoder never
// crashes, its data is the stream with every telnet command taken out whatever the split,
// a doubled IAC is one data byte, and it never keeps more than one bounded subnegotiation.
#include "core/telnet_codec.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses where the stream is cut; the rest is the stream.
    const std::size_t piece = 1 + data[0] % 17;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    vantrel::telnet::Decoder whole;
    std::string wholeData;
    std::vector<vantrel::telnet::Event> wholeEvents;
    whole.feed(stream, wholeData, wholeEvents);

    vantrel::telnet::Decoder split;
    std::string splitData;
    std::vector<vantrel::telnet::Event> splitEvents;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        split.feed(stream.substr(at, piece), splitData, splitEvents);

    FUZZ_CHECK(wholeData == splitData, "data depends on how the stream was split");
    // One feed reports a bounded number of commands and counts the rest: what is reported
    // plus what is left out is the same however the stream was split.
    FUZZ_CHECK(wholeEvents.size() + whole.droppedEvents() ==
                   splitEvents.size() + split.droppedEvents(),
               "commands depend on how the stream was split");
    FUZZ_CHECK(wholeEvents.size() <= vantrel::telnet::kMaxEventsPerFeed,
               "one feed reported commands beyond its bound");
    FUZZ_CHECK(wholeData.size() <= stream.size(), "more data out than bytes in");
    for (const auto& event : wholeEvents)
        FUZZ_CHECK(event.payload.size() < vantrel::telnet::kMaxSubnegotiation,
                   "subnegotiation beyond its bound kept");

    // Data we escape comes back as it was.
    vantrel::telnet::Decoder back;
    std::string backData;
    std::vector<vantrel::telnet::Event> backEvents;
    back.feed(vantrel::telnet::escapeData(stream), backData, backEvents);
    FUZZ_CHECK(backData == stream, "escaped data does not come back");
    FUZZ_CHECK(backEvents.empty(), "escaped data taken for a command");
    return 0;
}
