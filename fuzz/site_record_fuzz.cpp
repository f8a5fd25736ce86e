// Site records of any origin: any bytes, as a hand-edited, torn or foreign record holds.
// Each line is a record line or a fault; a record line printed as the tool prints it reads
// back to the same line, and a Wiegand type taken is a bit count a reader can hold. The
// report's reading of the whole keeps one state per door and counts every line it skipped.
#include "core/reader_settings.h"
#include "core/record_reading.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace {

bool wiegandInRange(const nlohmann::ordered_json& value)
{
    return value.is_null() || (value.is_number_integer() && value.get<long long>() >= 0 &&
                               value.get<long long>() <= vantrel::kMaxReportedWiegandBits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vantrel::Site site;
    site.doors.push_back({"d1", "/dev/ttyUSB0", "g", "/dev/ttyUSB0", {}, {}, {}});
    vantrel::RecordReading reading(site);
    std::int64_t lines = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view one = text.substr(0, end);
        ++lines;
        reading.addLine(one);
        const auto read = vantrel::ReadRecordLine(one);
        if (const auto* line = std::get_if<vantrel::RecordLine>(&read)) {
            const auto again = vantrel::ReadRecordLine(vantrel::RecordJson(*line).dump());
            FUZZ_CHECK(std::holds_alternative<vantrel::RecordLine>(again),
                       "a record line printed does not read back");
            FUZZ_CHECK(std::get<vantrel::RecordLine>(again) == *line,
                       "a record line printed reads back to another");
            for (const auto& c : line->changes)
                if (c.key == "ZWGD")
                    FUZZ_CHECK(wiegandInRange(c.before) && wiegandInRange(c.after),
                               "a Wiegand type no reader holds");
            for (const auto& d : line->differences)
                if (d.key == "ZWGD")
                    FUZZ_CHECK(wiegandInRange(d.held) && wiegandInRange(d.wanted),
                               "a Wiegand type no reader holds");
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    FUZZ_CHECK(reading.states().size() == 1, "not one state per door");
    FUZZ_CHECK(reading.skippedCount() <= lines, "more lines skipped than read");
    FUZZ_CHECK(reading.skipped().size() <= vantrel::RecordReading::kNamedSkippedLines,
               "more lines named than kept");
    return 0;
}
