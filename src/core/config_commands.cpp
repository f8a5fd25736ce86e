#include "core/config_commands.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr auto kSetTimeout = std::chrono::milliseconds{1000};
constexpr auto kReadAllTimeout = std::chrono::milliseconds{5000};
constexpr char kCr = '\r';

constexpr int kByteOrderPositions = 8;
constexpr std::size_t kLaidOutByteOrderLength = 2 * kByteOrderPositions - 1;

const std::string kFormatFailure = "Ошибка установки формата.";
const std::string kArgumentsFailure = "Ошибка установки аргументов.";

// A text setting in the order of writing: the key, where its value comes from, the
// message when its acknowledgement does not come, and the setting's name for a refusal.
struct TextStep
{
    std::string_view key;
    const std::string& (*value)(const ConfigSettings&);
    std::string_view failure;
    std::string_view name;
};

template <int Family> const std::string& formatOf(const ConfigSettings& s)
{
    return s.table.formats[Family];
}
template <int Family> const std::string& argumentsOf(const ConfigSettings& s)
{
    return s.table.arguments[Family];
}
const std::string& noCardOf(const ConfigSettings& s)
{
    return s.noCard;
}

const std::array<TextStep, 11> kTextSteps = {{
    {"ZFMT", formatOf<Default>, kFormatFailure, "формат Default"},
    {"ZARG", argumentsOf<Default>, kArgumentsFailure, "аргументы Default"},
    {"ZFME", formatOf<EmMarine>, kFormatFailure, "формат Em Marine"},
    {"ZARE", argumentsOf<EmMarine>, kArgumentsFailure, "аргументы Em Marine"},
    {"ZFMM", formatOf<Mifare>, kFormatFailure, "формат Mifare"},
    {"ZARM", argumentsOf<Mifare>, kArgumentsFailure, "аргументы Mifare"},
    {"ZFMH", formatOf<Hid>, kFormatFailure, "формат HID"},
    {"ZARH", argumentsOf<Hid>, kArgumentsFailure, "аргументы HID"},
    {"ZFMI", formatOf<ICode>, kFormatFailure, "формат iCode"},
    {"ZARI", argumentsOf<ICode>, kArgumentsFailure, "аргументы iCode"},
    {"ZNOC", noCardOf, "Ошибка установки NOC.", "NOC"},
}};

bool hasLaidOutDashes(std::string_view shown)
{
    if (shown.size() < kLaidOutByteOrderLength)
        return false;
    for (std::size_t i = 1; i < kLaidOutByteOrderLength; i += 2)
        if (shown[i] != '-')
            return false;
    return true;
}

std::string tooLongMessage(std::string_view name, std::size_t bytes)
{
    return "Слишком длинное значение: " + std::string(name) + " (" + std::to_string(bytes) +
           " байт, не более " + std::to_string(kMaxConfigValueBytes) + ").";
}

ConfigCommand textCommand(std::string_view key, std::string_view value, std::string ack,
                          std::string_view failure)
{
    std::string bytes;
    bytes.reserve(key.size() + value.size() + 1);
    bytes.append(key).append(value).push_back(kCr);
    return {std::string(key), std::move(bytes), std::move(ack), kSetTimeout, std::string(failure)};
}

// Commands whose acknowledgement is their own echo.
ConfigCommand echoedCommand(std::string_view key, int number, std::string_view failure)
{
    std::string bytes = std::string(key) + std::to_string(number) + kCr;
    std::string ack = bytes;
    return {std::string(key), std::move(bytes), std::move(ack), kSetTimeout, std::string(failure)};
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
        for (std::size_t i = 0; i < text.size(); ++i)
            if (i >= kLaidOutByteOrderLength || i % 2 == 0)
                value.push_back(text[i]);
        return value;
    }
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

std::optional<std::string> WriteRefusal(const ConfigSettings& settings)
{
    for (const TextStep& step : kTextSteps) {
        const std::size_t bytes = step.value(settings).size();
        if (bytes > kMaxConfigValueBytes)
            return tooLongMessage(step.name, bytes);
    }
    if (settings.wiegandIndex < 0 ||
        settings.wiegandIndex >= static_cast<int>(WiegandBitCounts.size()))
        return std::string("Не выбран тип Wiegand.");
    const std::size_t byteOrderBytes = ByteOrderValue(settings.byteOrderShown).size();
    if (byteOrderBytes > kMaxConfigValueBytes)
        return tooLongMessage("byteorder", byteOrderBytes);
    return std::nullopt;
}

std::vector<ConfigCommand> SettingCommands(const ConfigSettings& settings)
{
    std::vector<ConfigCommand> commands;
    commands.reserve(kTextSteps.size() + 3);
    for (const TextStep& step : kTextSteps) {
        // The no-card acknowledgement alone ends in CR and LF.
        std::string ack = std::string(step.key) + '0' + kCr;
        if (step.key == "ZNOC")
            ack.push_back('\n');
        commands.push_back(
            textCommand(step.key, step.value(settings), std::move(ack), step.failure));
    }
    commands.push_back(echoedCommand("ZWGD", WiegandBitCounts.at(settings.wiegandIndex),
                                     "Ошибка установки Wiegand."));
    commands.push_back(echoedCommand("ZDIR", settings.compatibility ? 1 : 0,
                                     "Ошибка установки режима совместимости."));
    commands.push_back(textCommand("ZBOR", ByteOrderValue(settings.byteOrderShown),
                                   std::string("ZBOR0") + kCr, "Ошибка установки byteorder."));
    return commands;
}

ConfigCommand SaveCommand()
{
    return {"ZSAV", std::string("ZSAV") + kCr, std::string("ZSAV0") + kCr, kSetTimeout,
            "Ошибка сохранения."};
}

ConfigCommand ReadAllCommand()
{
    return {"ZGET", std::string("ZGET") + kCr, std::string(1, kCr), kReadAllTimeout,
            "Ошибка чтения формата."};
}

std::string ConnectionLostMessage(std::string_view portName)
{
    return "Связь с портом " + std::string(portName) + " потеряна.";
}

std::string PartlyWrittenNote(std::string_view failedKey)
{
    if (failedKey == "ZSAV")
        return "Настройки переданы считывателю, но не сохранены в его памяти.";
    return "Считыватель получил настройки лишь частично, и они не сохранены в его памяти.";
}

} // namespace vantrel
