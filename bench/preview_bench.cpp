// How fast the preview reacts to a keystroke, and what the own integer formatter costs
// beside the C library's snprintf on the same formats. Prints figures; asserts nothing.
#include "core/escapes.h"
#include "core/int_format.h"
#include "core/preview.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Wall time each measured case gets. The loop checks it after a batch, so a case runs slightly
// longer.
constexpr auto kRunTime = std::chrono::milliseconds{300};

std::size_t g_sink = 0; // keeps the measured calls from being optimised away

// Calls f in batches until kRunTime has passed and returns the rate. f must return something
// addable to g_sink; the callers here return text lengths.
template <typename F> double callsPerSecond(F&& f)
{
    long calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        // Reading the clock once per 64 calls keeps its cost out of the figure for a fast f.
        for (int k = 0; k < 64; ++k)
            g_sink += f();
        calls += 64;
        now = Clock::now();
    } while (now - start < kRunTime);
    // Divides by the time really elapsed, since the last batch overruns: 6400 calls in 320 ms give
    // 20000 per second.
    return calls / std::chrono::duration<double>(now - start).count();
}

struct Case
{
    const char* name;
    std::string format; // as typed, escapes undecoded
    std::string arguments;
};

} // namespace

int main()
{
    const std::string testData = "11 22 33 44 55 66 77 88";
    const std::string noCard = R"(No Card\r\n)";
    const std::vector<Case> cases = {
        {"defaults", R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)", "b0 b1 b2 b3 b4 b5 b6 b7"},
        {"one %u of i4567", R"(%u\r\n)", "i4567"},
        {"mixed flags", R"([%-+#12.8x|% 05hhd|%#o|%c|%10.3i]\r\n)", "i0123 b7 w01 b0 i4567"},
        {"star width and precision", R"(%*.*d %*X\r\n)", "b1 b0 i4567 b3 w01"},
        {"widest field", R"(%255d)", "b0"},
        {"Wiegand-like decimal", R"(%03u,%05u\r\n)", "b2 w01"},
    };

    std::printf("EvaluatePreview, evaluations per second (test data %s):\n", testData.c_str());
    for (const Case& c : cases) {
        const double rate = callsPerSecond([&] {
            return vantrel::EvaluatePreview(testData, c.format, c.arguments, noCard).size();
        });
        std::printf("  %-26s %12.0f /s\n", c.name, rate);
    }
    // Eight conversions get three argument names, the last without a digit, so this rate is for
    // input that is rejected.
    const double faultRate = callsPerSecond([&] {
        return vantrel::EvaluatePreview(testData, cases[0].format, "b0 b1 bb", noCard).size();
    });
    std::printf("  %-26s %12.0f /s\n", "argument fault", faultRate);

    std::printf("\nFormatInts beside snprintf on the same decoded format and values:\n");
    // Shared by the formats without a star, whatever the case's own arguments say. The last value
    // is negative as an int, so %02X prints it as 88776655.
    const vantrel::FormatValues values{0x11, 0x22, 0x33, 0x44,
                                       0x55, 0x66, 0x77, std::int32_t(0x88776655u)};
    // Ordered as the star case consumes them: width 34, precision 17, the number, then width 68
    // and 0x2211.
    const vantrel::FormatValues starValues{0x22, 0x11, std::int32_t(0x88776655u), 0x44, 0x2211, 0,
                                           0,    0};
    for (const Case& c : cases) {
        // Decoded outside the timed calls, so neither formatter is charged for it.
        const std::string decoded = vantrel::DecodeEscapes(c.format);
        const auto& v = c.format.find('*') != std::string::npos ? starValues : values;
        const double ours =
            callsPerSecond([&] { return vantrel::FormatInts(decoded, v).text.size(); });
        // Values beyond those the format consumes are ignored by snprintf, so one call serves
        // every case.
        const double libc = callsPerSecond([&] {
            char buf[1024];
            // The benchmark's own literal formats, all integer conversions fed by eight ints.
            return std::size_t(std::snprintf(buf, sizeof buf, decoded.c_str(), v[0], v[1], v[2],
                                             v[3], v[4], v[5], v[6], v[7]));
        });
        // A ratio of rates, not times: above 1 means FormatInts is the faster.
        std::printf("  %-26s ours %11.0f /s   snprintf %11.0f /s   ratio ours/snprintf %.2f\n",
                    c.name, ours, libc, ours / libc);
    }
    std::printf("(sink %zu)\n", g_sink);
    return 0;
}
