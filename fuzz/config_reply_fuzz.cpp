// The reader's answer to "ZGET" comes from a device on a serial line: any bytes at all,
// card lines before it included. Beyond not crashing, the reply found must be a whole
// line of what arrived, and every setting taken from it one the window can apply, read
// from a field that begins with its key.
#include "core/config_commands.h"
#include "core/config_reply.h"
#include "core/reader_settings.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    if (const auto found = vantrel::FindConfigReply(received)) {
        FUZZ_CHECK(found->data() >= received.data() &&
                       found->data() + found->size() <= received.data() + received.size(),
                   "reply found outside what arrived");
        const std::size_t start = std::size_t(found->data() - received.data());
        FUZZ_CHECK(!found->empty() && found->back() == '\r' &&
                       found->find('\r') == found->size() - 1,
                   "reply found is not one line ended by its CR");
        FUZZ_CHECK(start == 0 || received[start - 1] == '\r', "reply found starts inside a line");
    }

    const std::string_view reply = received;
    const std::string_view line = reply.substr(0, reply.find('\r'));
    for (const auto& setting : vantrel::ParseConfigReply(reply)) {
        FUZZ_CHECK(setting.value.size() <= vantrel::kMaxReplyValueChars,
                   "value longer than the reader holds");
        const std::string keyed =
            std::string(vantrel::kConfigKeyTexts[std::size_t(setting.key)]) + setting.value;
        FUZZ_CHECK(line.find(keyed) != std::string_view::npos,
                   "value not read from a field that begins with its key");
        FUZZ_CHECK(setting.value.find('\t') == std::string::npos, "value runs into the next field");
        if (setting.key == vantrel::ConfigKey::ZWGD)
            FUZZ_CHECK(setting.wiegandBits >= 0 &&
                           setting.wiegandBits <= vantrel::kMaxReportedWiegandBits,
                       "Wiegand bit count beyond two decimal digits");
    }

    // What a read puts into the settings model is written back as it is: whatever the
    // reader said, the next write sends whole commands, each ended by its one CR.
    const vantrel::ReaderSettings settings = vantrel::SettingsFromReply(reply);
    FUZZ_CHECK(settings.wiegandBits >= 0 &&
                   settings.wiegandBits <= vantrel::kMaxReportedWiegandBits,
               "model's Wiegand bit count beyond two decimal digits");
    if (!vantrel::FindWriteProblem(settings)) {
        for (const auto& command : vantrel::SettingCommands(settings))
            FUZZ_CHECK(command.bytes.find('\r') == command.bytes.size() - 1,
                       "a read value would end its set command early");
    }
    return 0;
}
