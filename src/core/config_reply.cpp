/*
 * Finds the reader's answer in the received bytes and turns it into typed settings.
 * FindConfigReply picks the first finished line with a known key; ParseConfigReply cuts such a
 * line into fields through SplitConfigReply and decodes them. Both recognize a field the same way,
 * by dropping leading breaks and comparing its first four bytes, so they agree on what counts as a
 * setting. No state is kept between calls.
 */
#include "core/config_reply.h"

#include "core/config_commands.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr std::size_t kValueStart = 4;

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The field without the line-break and NUL bytes a previous line may leave in front of it.
std::string_view withoutLeadingBreaks(std::string_view field)
{
    // The explicit length 3 is needed because the set contains a NUL, at which a plain C string
    // would end.
    const auto start = field.find_first_not_of(std::string_view("\r\n\0", 3));
    return start == std::string_view::npos ? std::string_view{} : field.substr(start);
}

// The key a field begins with, if it begins with one.
std::optional<ConfigKey> leadingKey(std::string_view field)
{
    // The index found is cast to the enum, so kConfigKeyTexts must stay in the order of ConfigKey.
    // A field shorter than four bytes equals no key.
    for (std::size_t k = 0; k < kConfigKeyTexts.size(); ++k)
        if (field.substr(0, kValueStart) == kConfigKeyTexts[k])
            return static_cast<ConfigKey>(k);
    return std::nullopt;
}

bool carriesSettingKey(std::string_view line)
{
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        const std::string_view field =
            line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (leadingKey(withoutLeadingBreaks(field)))
            return true;
        if (tab == std::string_view::npos)
            return false;
        start = tab + 1;
    }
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
            // The rest is added even when empty, so an empty reply gives one empty field and a
            // trailing TAB gives an empty last one.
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
    for (const std::string& rawField : SplitConfigReply(reply)) {
        // A view into `rawField`, valid only for this pass; the value is copied out of it below.
        const std::string_view field = withoutLeadingBreaks(rawField);
        const std::optional<ConfigKey> key = leadingKey(field);
        if (!key)
            continue;
        ReplySetting setting{*key, std::string(field.size() > kValueStart
                                                   ? field.substr(kValueStart, kMaxReplyValueChars)
                                                   : std::string_view{})};
        if (setting.key == ConfigKey::ZWGD) {
            // The size test must come first, as it keeps the two index reads in range. "ZWGD26"
            // gives 2 * 10 + 6 = 26, and "ZWGD2" is dropped.
            if (field.size() < kValueStart + 2 || !isDecimalDigit(field[4]) ||
                !isDecimalDigit(field[5]))
                continue;
            setting.wiegandBits = (field[4] - '0') * 10 + (field[5] - '0');
        } else if (setting.key == ConfigKey::ZDIR) {
            if (field.size() < kValueStart + 1)
                continue;
            setting.compatibility = field[4] != '0';
        }
        settings.push_back(std::move(setting));
    }
    return settings;
}

std::optional<std::string_view> FindConfigReply(std::string_view received)
{
    std::size_t start = 0;
    for (;;) {
        const auto cr = received.find('\r', start);
        if (cr == std::string_view::npos)
            return std::nullopt;
        // Keeps the CR in the returned line, while the key test below sees the line without it.
        // The result points into the caller's buffer and lasts only as long as that does.
        const std::string_view line = received.substr(start, cr + 1 - start);
        if (carriesSettingKey(line.substr(0, line.size() - 1)))
            return line;
        start = cr + 1;
    }
}

} // namespace vantrel
