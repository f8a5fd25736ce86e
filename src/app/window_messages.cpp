#include "app/window_messages.h"

#include "app/failure_advice.h"
#include "app/port_open_message.h"

#include <QCoreApplication>

namespace vantrel::app {

namespace {

QString family(int index)
{
    const std::string_view caption = kFamilyCaptions[std::size_t(index)];
    return QString::fromLatin1(caption.data(), qsizetype(caption.size()));
}

QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// A message and the note under it.
QString twoLines(const QString& first, const QString& second)
{
    return first + QLatin1Char('\n') + second;
}

} // namespace

QString settingName(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    const SettingKeyMeaning meaning = MeaningOfKey(key);
    switch (meaning.kind) {
    case Kind::Format:
        return QCoreApplication::translate("WindowMessages", "формат %1")
            .arg(family(meaning.family));
    case Kind::Arguments:
        return QCoreApplication::translate("WindowMessages", "аргументы %1")
            .arg(family(meaning.family));
    case Kind::NoCard:
        return QStringLiteral("NOC");
    case Kind::ByteOrder:
        return QStringLiteral("byteorder");
    default:
        return keyText(key);
    }
}

QString fieldCaption(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    const SettingKeyMeaning meaning = MeaningOfKey(key);
    switch (meaning.kind) {
    case Kind::Format:
        return QCoreApplication::translate("WindowMessages", "Строка формата, %1")
            .arg(family(meaning.family));
    case Kind::Arguments:
        return QCoreApplication::translate("WindowMessages", "Аргументы, %1")
            .arg(family(meaning.family));
    case Kind::NoCard:
        return QCoreApplication::translate("WindowMessages", "Карта убрана");
    case Kind::Wiegand:
        return QStringLiteral("Wiegand");
    case Kind::Compatibility:
        return QCoreApplication::translate("WindowMessages", "Режим совместимости");
    case Kind::ByteOrder:
        return QCoreApplication::translate("WindowMessages", "Порядок байт");
    default:
        return keyText(key);
    }
}

QString writeProblemText(const WriteProblem& problem)
{
    switch (problem.kind) {
    case WriteProblem::Kind::NoWiegand:
        return QCoreApplication::translate("WindowMessages", "Не выбран тип Wiegand.");
    case WriteProblem::Kind::ControlByte: {
        const QString escape = latin1(ControlByteEscape(problem.controlByte));
        return QCoreApplication::translate("WindowMessages",
                                           "Поле «%1» содержит управляющий символ %2, который "
                                           "нельзя передать считывателю. Запишите его "
                                           "как %3 (обратная косая черта и %4).")
            .arg(fieldCaption(problem.key), latin1(ControlByteName(problem.controlByte)), escape,
                 escape.mid(1));
    }
    case WriteProblem::Kind::TooLong:
        break;
    }
    return QCoreApplication::translate("WindowMessages",
                                       "Слишком длинное значение: %1 (%2 байт, не более %3).")
        .arg(settingName(problem.key), QString::number(problem.bytes),
             QString::number(problem.limit));
}

QString notAcknowledgedText(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    switch (MeaningOfKey(key).kind) {
    case Kind::Format:
        return QCoreApplication::translate("WindowMessages", "Ошибка установки формата.");
    case Kind::Arguments:
        return QCoreApplication::translate("WindowMessages", "Ошибка установки аргументов.");
    case Kind::NoCard:
        return QCoreApplication::translate("WindowMessages", "Ошибка установки NOC.");
    case Kind::Wiegand:
        return QCoreApplication::translate("WindowMessages", "Ошибка установки Wiegand.");
    case Kind::Compatibility:
        return QCoreApplication::translate("WindowMessages",
                                           "Ошибка установки режима совместимости.");
    case Kind::ByteOrder:
        return QCoreApplication::translate("WindowMessages", "Ошибка установки byteorder.");
    case Kind::Save:
        return QCoreApplication::translate("WindowMessages", "Ошибка сохранения.");
    case Kind::ReadAll:
        return QCoreApplication::translate("WindowMessages", "Ошибка чтения формата.");
    case Kind::Version:
    case Kind::Unknown:
        break;
    }
    return keyText(key);
}

QString portLostText(const QString& port)
{
    return QCoreApplication::translate("WindowMessages", "Связь с портом %1 потеряна.").arg(port);
}

QString partlyWrittenText(std::string_view failedKey)
{
    if (MeaningOfKey(failedKey).kind == SettingKeyMeaning::Kind::Save)
        return QCoreApplication::translate(
            "WindowMessages", "Настройки переданы считывателю, но не сохранены в его памяти.");
    return QCoreApplication::translate(
        "WindowMessages",
        "Считыватель получил настройки лишь частично, и они не сохранены в его памяти.");
}

QString readFailureText(const ReadOutcome& outcome, const QString& port)
{
    if (outcome.portLost)
        return portLostText(port);
    return twoLines(notAcknowledgedText(kReadAllKey), readNotAnsweredAdvice(port, outcome.timeout));
}

QString writeOutcomeText(const WriteOutcome& outcome, const QString& port)
{
    switch (outcome.result) {
    case WriteOutcome::Result::Written:
        return QCoreApplication::translate("vantrel::MainWindow", "Успешно записано.");
    case WriteOutcome::Result::Refused:
        return outcome.refusal ? writeProblemText(*outcome.refusal) : QString();
    case WriteOutcome::Result::NotAcknowledged:
        break;
    }
    const QString left = partlyWrittenText(outcome.failedKey);
    if (outcome.portLost)
        return twoLines(portLostText(port), left);
    return twoLines(twoLines(notAcknowledgedText(outcome.failedKey),
                             notAcknowledgedAdvice(port, outcome.failedKey)),
                    left);
}

QString cfgErrorText(const CfgError& error)
{
    const QString member = QString::fromStdString(error.member);
    switch (error.kind) {
    case CfgError::Kind::TooLarge:
        return QCoreApplication::translate(
            "WindowMessages", "Это не файл настроек: файл слишком велик. Настройки не изменены.");
    case CfgError::Kind::NotJson:
        return QCoreApplication::translate(
            "WindowMessages",
            "Это не файл настроек: в файле нет объекта JSON. Настройки не изменены.");
    case CfgError::Kind::MissingMember:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "Это не файл настроек: в файле нет поля \"%1\". Настройки не изменены.")
            .arg(member);
    case CfgError::Kind::NotWholeNumber:
        return QCoreApplication::translate("WindowMessages",
                                           "Ошибка в файле настроек: значение \"%1\" не целое "
                                           "число. Настройки не изменены.")
            .arg(member);
    case CfgError::Kind::NotFiveTexts:
        return QCoreApplication::translate("WindowMessages",
                                           "Ошибка в файле настроек: \"%1\" должно содержать пять "
                                           "строк. Настройки не изменены.")
            .arg(member);
    case CfgError::Kind::NotText:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "Ошибка в файле настроек: значение \"%1\" не строка. Настройки не изменены.")
            .arg(member);
    }
    return {};
}

QString romProblemText(RomProblem problem, const QString& fileName)
{
    switch (problem) {
    case RomProblem::None:
        return {};
    case RomProblem::CannotOpen:
        return QCoreApplication::translate("WindowMessages", "Ошибка открытия файла %1")
            .arg(fileName);
    case RomProblem::TooShort:
        return QCoreApplication::translate("WindowMessages",
                                           "Файл прошивки повреждён: он короче 4 байт.");
    case RomProblem::CountTooSmall:
        return QCoreApplication::translate("WindowMessages",
                                           "Файл прошивки повреждён: длина в его конце меньше 4.");
    case RomProblem::CountBeyondFile:
        return QCoreApplication::translate(
            "WindowMessages", "Файл прошивки повреждён: длина в его конце больше размера файла.");
    case RomProblem::EmptyPayload:
        return QCoreApplication::translate("WindowMessages", "Файл прошивки не содержит данных.");
    case RomProblem::TooLarge:
        return QCoreApplication::translate("WindowMessages",
                                           "Файл прошивки повреждён: он больше %1 МБ.")
            .arg(kMaxRomFileSize / (1024 * 1024));
    }
    return {};
}

QString uploadOutcomeText(const UploadOutcome& outcome, const QString& port, const QString& romPath,
                          const PortOpenFailure& openFailure)
{
    switch (outcome.result) {
    case kUploadDone:
        return QCoreApplication::translate("WindowMessages", "Прошивка загружена.");
    case kUploadPortNotOpened:
        // The firmware update's own first line, in no language of the window's.
        return withPortOpenFailure(QStringLiteral("ERROR opening ") + port, openFailure);
    case kUploadRomRefused:
        return romProblemText(outcome.romProblem, romPath);
    case kUploadNoBootLoader:
        // Answers came, only late: the reader waits in its boot-loader, and what helps is
        // said in the message itself.
        if (outcome.greetingAnsweredLate)
            return QCoreApplication::translate(
                "WindowMessages", "Загрузчик ответил с опозданием: считыватель ждёт в загрузчике. "
                                  "Загрузите прошивку ещё раз (порт rfc2217:// измеряет настоящее "
                                  "время ответа).");
        return twoLines(QCoreApplication::translate("WindowMessages", "Загрузчик не отвечает."),
                        bootLoaderSilentAdvice(port));
    case kUploadBlockNotAcknowledged:
        if (outcome.portLost)
            return QCoreApplication::translate("WindowMessages",
                                               "Связь с устройством потеряна на блоке %1.")
                .arg(outcome.failedBlock + 1);
        return twoLines(QCoreApplication::translate("WindowMessages", "Блок %1 не подтверждён.")
                            .arg(outcome.failedBlock + 1),
                        blockNotAcknowledgedAdvice(port));
    }
    return {};
}

} // namespace vantrel::app
