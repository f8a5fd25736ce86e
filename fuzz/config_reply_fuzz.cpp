// The reader's answer to "ZGET" comes from a device on a serial line: any bytes at all.
// Beyond not crashing, every setting taken from it must be one the window can apply.
#include "core/config_commands.h"
#include "core/config_reply.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string_view line = reply.substr(0, reply.find('\r'));
    for (const auto& setting : vantrel::ParseConfigReply(reply)) {
        FUZZ_CHECK(setting.value.size() <= vantrel::kMaxReplyValueChars, "value longer than the reader holds");
        FUZZ_CHECK(line.find(setting.value) != std::string_view::npos, "value not taken from the reply line");
        FUZZ_CHECK(setting.value.find('\t') == std::string::npos, "value runs into the next field");
        if (setting.key == vantrel::ConfigKey::ZWGD)
            FUZZ_CHECK(setting.wiegandIndex >= 0
                           && setting.wiegandIndex < int(vantrel::WiegandBitCounts.size()),
                       "Wiegand index outside the type list");
    }
    return 0;
}
