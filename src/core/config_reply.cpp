#include "core/config_reply.h"

#include "core/config_commands.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr std::size_t kValueStart = 4;

int digitValue(char c)
{
    // By character code, as the reader's two digits have always been read: a pair that
    // is no number simply matches no bit count.
    return static_cast<int>(static_cast<unsigned char>(c)) - '0';
}

} // namespace

std::vector<std::string> SplitConfigReply(std::string_view reply)
{
    const auto cr = reply.find('\r');
    if (cr != std::string_view::npos)
        reply = reply.substr(0, cr);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = reply.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.emplace_back(reply.substr(start));
            return fields;
        }
        fields.emplace_back(reply.substr(start, tab - start));
        start = tab + 1;
    }
}

std::vector<ReplySetting> ParseConfigReply(std::string_view reply)
{
    std::vector<ReplySetting> settings;
    for (const std::string& field : SplitConfigReply(reply)) {
        const std::string value =
            field.size() > kValueStart ? field.substr(kValueStart, kMaxReplyValueChars) : "";
        for (std::size_t k = 0; k < kConfigKeyTexts.size(); ++k) {
            if (field.find(kConfigKeyTexts[k]) == std::string::npos)
                continue;
            ReplySetting setting{static_cast<ConfigKey>(k), value};
            if (setting.key == ConfigKey::ZWGD) {
                if (field.size() < kValueStart + 2)
                    continue;
                const int bits = digitValue(field[4]) * 10 + digitValue(field[5]);
                const auto hit = std::find(WiegandBitCounts.begin(), WiegandBitCounts.end(), bits);
                if (hit == WiegandBitCounts.end())
                    continue;
                setting.wiegandIndex = static_cast<int>(hit - WiegandBitCounts.begin());
            } else if (setting.key == ConfigKey::ZDIR) {
                if (field.size() < kValueStart + 1)
                    continue;
                setting.compatibility = field[4] != '0';
            }
            settings.push_back(std::move(setting));
        }
    }
    return settings;
}

} // namespace vantrel
