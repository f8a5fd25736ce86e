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
// message when its acknowledgement does not come, the setting's name for a refusal and
// the caption of the field that shows it.
struct TextStep
{
    std::string_view key;
    const std::string& (*value)(const ReaderSettings&);
    std::string_view failure;
    std::string_view name;
    std::string_view caption;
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

const std::array<TextStep, 11> kTextSteps = {{
    {"ZFMT", formatOf<Default>, kFormatFailure, "формат Default", "Строка формата, Default"},
    {"ZARG", argumentsOf<Default>, kArgumentsFailure, "аргументы Default", "Аргументы, Default"},
    {"ZFME", formatOf<EmMarine>, kFormatFailure, "формат Em Marine", "Строка формата, Em Marine"},
    {"ZARE", argumentsOf<EmMarine>, kArgumentsFailure, "аргументы Em Marine", "Аргументы, Em Marine"},
    {"ZFMM", formatOf<Mifare>, kFormatFailure, "формат Mifare", "Строка формата, Mifare"},
    {"ZARM", argumentsOf<Mifare>, kArgumentsFailure, "аргументы Mifare", "Аргументы, Mifare"},
    {"ZFMH", formatOf<Hid>, kFormatFailure, "формат HID", "Строка формата, HID"},
    {"ZARH", argumentsOf<Hid>, kArgumentsFailure, "аргументы HID", "Аргументы, HID"},
    {"ZFMI", formatOf<ICode>, kFormatFailure, "формат iCode", "Строка формата, iCode"},
    {"ZARI", argumentsOf<ICode>, kArgumentsFailure, "аргументы iCode", "Аргументы, iCode"},
    {"ZNOC", noCardOf, "Ошибка установки NOC.", "NOC", "Карта убрана"},
}};

// The byte-order field has no label of its own.
constexpr std::string_view kByteOrderCaption = "Порядок байт";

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

std::optional<WriteProblem> FindWriteProblem(const ReaderSettings& settings)
{
    const auto textProblem = [](std::string_view key,
                                const std::string& value) -> std::optional<WriteProblem> {
        if (value.size() > kMaxConfigValueBytes)
            return WriteProblem{WriteProblem::Kind::TooLong, std::string(key), value.size()};
        if (const auto at = ControlByteIn(value))
            return WriteProblem{WriteProblem::Kind::ControlByte, std::string(key), 0, value[*at]};
        return std::nullopt;
    };
    for (const TextStep& step : kTextSteps)
        if (auto problem = textProblem(step.key, step.value(settings)))
            return problem;
    if (settings.wiegandBits < 0 || settings.wiegandBits > kMaxReportedWiegandBits)
        return WriteProblem{WriteProblem::Kind::NoWiegand, "ZWGD"};
    return textProblem("ZBOR", settings.byteOrder);
}

std::optional<std::string> WriteRefusal(const ReaderSettings& settings)
{
    const auto problem = FindWriteProblem(settings);
    if (!problem)
        return std::nullopt;
    if (problem->kind == WriteProblem::Kind::NoWiegand)
        return std::string("Не выбран тип Wiegand.");
    const auto step = std::find_if(kTextSteps.begin(), kTextSteps.end(),
                                   [&](const TextStep& s) { return s.key == problem->key; });
    if (problem->kind == WriteProblem::Kind::ControlByte) {
        const std::string_view caption = step == kTextSteps.end() ? kByteOrderCaption : step->caption;
        const std::string_view escape = ControlByteEscape(problem->controlByte);
        return "Поле «" + std::string(caption) + "» содержит управляющий символ " +
               std::string(ControlByteName(problem->controlByte)) +
               ", который нельзя передать считывателю. Запишите его как " + std::string(escape) +
               " (обратная косая черта и " + std::string(escape.substr(1)) + ").";
    }
    if (step == kTextSteps.end())
        return tooLongMessage("byteorder", problem->bytes);
    return tooLongMessage(step->name, problem->bytes);
}

std::vector<ConfigCommand> SettingCommands(const ReaderSettings& settings)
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
    commands.push_back(echoedCommand("ZWGD", settings.wiegandBits,
                                     "Ошибка установки Wiegand."));
    commands.push_back(echoedCommand("ZDIR", settings.compatibility ? 1 : 0,
                                     "Ошибка установки режима совместимости."));
    commands.push_back(textCommand("ZBOR", settings.byteOrder,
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
