/*
 * Builds the byte strings that configure a reader, each paired with the reply text that
 * acknowledges it and a time limit. One ordered table of text settings drives both the check and
 * the command list, so the two walk the same keys in the same order. FindWriteProblem has to come
 * back empty before SettingCommands is called, because the builders copy values without testing
 * their length or content. ByteOrderValue and LayOutByteOrder convert between the byte order as
 * sent and its dashed display form.
 */
#include "core/config_commands.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr auto kSetTimeout = std::chrono::milliseconds{1000};
constexpr auto kReadAllTimeout = std::chrono::milliseconds{5000};
constexpr char kCr = '\r';

constexpr int kByteOrderPositions = 8;
// Eight positions with seven dashes between them: 2 * 8 - 1 = 15 characters, the shortest text
// LayOutByteOrder returns.
constexpr std::size_t kLaidOutByteOrderLength = 2 * kByteOrderPositions - 1;

// A text setting in the order of writing: the key and where its value comes from.
struct TextStep
{
    std::string_view key;
    // Returns a reference into the settings it is given, so those settings must outlive its use.
    const std::string& (*value)(const ReaderSettings&);
};

template <int Family> const std::string& formatOf(const ReaderSettings& s)
{
    return s.table.formats[Family];
}
template <int Family> const std::string& argumentsOf(const ReaderSettings& s)
{
    return s.table.arguments[Family];
}
const std::string& noCardOf(const ReaderSettings& s)
{
    return s.noCard;
}

// The row order is both the sending order and the order in which problems are found. The size must
// match the rows: a row left out would leave a null function pointer that the loops below call.
const std::array<TextStep, 11> kTextSteps = {{
    {kFormatKeys[Default], formatOf<Default>},
    {kArgumentKeys[Default], argumentsOf<Default>},
    {kFormatKeys[EmMarine], formatOf<EmMarine>},
    {kArgumentKeys[EmMarine], argumentsOf<EmMarine>},
    {kFormatKeys[Mifare], formatOf<Mifare>},
    {kArgumentKeys[Mifare], argumentsOf<Mifare>},
    {kFormatKeys[Hid], formatOf<Hid>},
    {kArgumentKeys[Hid], argumentsOf<Hid>},
    {kFormatKeys[ICode], formatOf<ICode>},
    {kArgumentKeys[ICode], argumentsOf<ICode>},
    {kNoCardKey, noCardOf},
}};

bool hasLaidOutDashes(std::string_view shown)
{
    if (shown.size() < kLaidOutByteOrderLength)
        return false;
    // Tests the odd indexes 1 to 13. Text behind the fifteenth character is not looked at, since
    // the characters beyond the eighth position follow without dashes.
    for (std::size_t i = 1; i < kLaidOutByteOrderLength; i += 2)
        if (shown[i] != '-')
            return false;
    return true;
}

ConfigCommand textCommand(std::string_view key, std::string_view value, std::string ack)
{
    std::string bytes;
    bytes.reserve(key.size() + value.size() + 1);
    bytes.append(key).append(value).push_back(kCr);
    return {std::string(key), std::move(bytes), std::move(ack), kSetTimeout};
}

// Commands whose acknowledgement is their own echo.
ConfigCommand echoedCommand(std::string_view key, int number)
{
    std::string bytes = std::string(key) + std::to_string(number) + kCr;
    // Copied before the return statement moves `bytes` away. A number of 26 sends the key, "26"
    // and CR, and waits for the same text.
    std::string ack = bytes;
    return {std::string(key), std::move(bytes), std::move(ack), kSetTimeout};
}

} // namespace

std::string ByteOrderValue(std::string_view shown)
{
    std::string text(shown);
    if (hasLaidOutDashes(text)) {
        // The seven separators stand at fixed places; removing exactly those keeps
        // dashes that belong to the value.
        std::string value;
        value.reserve(text.size() - (kByteOrderPositions - 1));
        // Even indexes below 15 are the eight positions, and from 15 on everything is kept:
        // "0-1-2-3-4-5-6-789" gives "0123456789".
        for (std::size_t i = 0; i < text.size(); ++i)
            if (i >= kLaidOutByteOrderLength || i % 2 == 0)
                value.push_back(text[i]);
        return value;
    }
    // The size is read again on each pass and shrinks with each removal, so some dashes can
    // survive: "----" loses two and comes back as "--".
    for (std::size_t counter = 0; counter < text.size(); ++counter) {
        const auto dash = text.find('-');
        if (dash != std::string::npos)
            text.erase(dash, 1);
    }
    return text;
}

std::string LayOutByteOrder(std::string_view value)
{
    std::string shown;
    // A value of 10 bytes needs 10 + 7 = 17 characters, while one of 4 is still filled up to 15.
    shown.reserve(std::max(value.size() + kByteOrderPositions - 1, kLaidOutByteOrderLength));
    for (int i = 0; i < kByteOrderPositions; ++i) {
        if (i > 0)
            shown.push_back('-');
        shown.push_back(static_cast<std::size_t>(i) < value.size() ? value[i] : '_');
    }
    if (value.size() > kByteOrderPositions)
        shown.append(value.substr(kByteOrderPositions));
    return shown;
}

std::optional<WriteProblem> FindWriteProblem(const ReaderSettings& settings)
{
    const auto textProblem = [](std::string_view key,
                                const std::string& value) -> std::optional<WriteProblem> {
        // Length comes before content, so a value that fails both tests is reported as TooLong.
        // Exactly 250 bytes still pass.
        if (value.size() > kMaxConfigValueBytes)
            return WriteProblem{WriteProblem::Kind::TooLong, std::string(key), value.size()};
        if (const auto at = ControlByteIn(value))
            return WriteProblem{WriteProblem::Kind::ControlByte, std::string(key), 0,
                                kMaxConfigValueBytes, value[*at]};
        return std::nullopt;
    };
    for (const TextStep& step : kTextSteps)
        if (auto problem = textProblem(step.key, step.value(settings)))
            return problem;
    // Checked between the table and the byte order, which is also its place in the sending order.
    if (settings.wiegandBits < 0 || settings.wiegandBits > kMaxReportedWiegandBits)
        return WriteProblem{WriteProblem::Kind::NoWiegand, std::string(kWiegandKey)};
    return textProblem(kByteOrderKey, settings.byteOrder);
}

std::vector<ConfigCommand> SettingCommands(const ReaderSettings& settings)
{
    std::vector<ConfigCommand> commands;
    // Eleven table rows plus the bit count, the compatibility switch and the byte order.
    commands.reserve(kTextSteps.size() + 3);
    for (const TextStep& step : kTextSteps) {
        // The no-card acknowledgement alone ends in CR and LF.
        std::string ack = std::string(step.key) + '0' + kCr;
        if (step.key == kNoCardKey)
            ack.push_back('\n');
        commands.push_back(textCommand(step.key, step.value(settings), std::move(ack)));
    }
    commands.push_back(echoedCommand(kWiegandKey, settings.wiegandBits));
    commands.push_back(echoedCommand(kCompatibilityKey, settings.compatibility ? 1 : 0));
    commands.push_back(
        textCommand(kByteOrderKey, settings.byteOrder, std::string(kByteOrderKey) + '0' + kCr));
    return commands;
}

ConfigCommand SaveCommand()
{
    const std::string key(kSaveKey);
    return {key, key + kCr, key + '0' + kCr, kSetTimeout};
}

ConfigCommand ReadAllCommand()
{
    const std::string key(kReadAllKey);
    // The report's content can't be known beforehand, so its closing CR alone serves as the
    // acknowledgement.
    return {key, key + kCr, std::string(1, kCr), kReadAllTimeout};
}

} // namespace vantrel
