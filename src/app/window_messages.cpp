/*
 * Turns the structured results of reader jobs, port openings, settings files and firmware files
 * into the text a user reads. For a finished job, jobOutcomeText takes out the stop and the failed
 * first open, then hands the rest to the read, write or upload wording, which puts a headline
 * first and often advice under it. A line lost in mid-job is recast as a PortOpenFailure, so that
 * it gets its advice from the same wording as a failed open. recordResultText words the same
 * outcomes separately, without the window's translation. Nothing is remembered between calls, and
 * an empty string means there is nothing to say.
 */
#include "app/window_messages.h"

#include "app/failure_advice.h"
#include "app/port_open_message.h"
#include "link/network_port.h"
#include "texts/port_texts.h"
#include "texts/settings_texts.h"

#include <QCoreApplication>

namespace vantrel::app {

namespace {

// The index is not checked here, so it must be a valid position in kFamilyCaptions. settingName
// and fieldCaption keep to this by calling it just for the Format and Arguments kinds, where the
// family comes from MeaningOfKey.
QString family(int index)
{
    const std::string_view caption = kFamilyCaptions[std::size_t(index)];
    // The length is passed along because a string_view need not end in a zero byte. Latin-1 maps
    // each byte to one character, so a caption outside Latin-1 would come out garbled.
    return QString::fromLatin1(caption.data(), qsizetype(caption.size()));
}

// The fallback for keys that have no wording of their own: the raw key is shown, so the user still
// sees which setting is meant.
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
    // Joins without looking at either part: an empty second text would leave a bare line break at
    // the end, which is why withLossAdvice tests its advice before coming here.
    return first + QLatin1Char('\n') + second;
}

// The device always fills %1, so a message names the port it concerns even when several are in
// use. The texts are passed in one arg() call, which fills all markers in a single pass: a percent
// sign in a file name is not taken for a marker.
QString credentialsLine(const QString& device, const TlsCredentialsFailure& failure)
{
    using Kind = TlsCredentialsFailure::Kind;
    // There is no default label, so that a compiler warning about unhandled enumerators can point
    // here when a kind is added. Without a case of its own, a new kind would end in the empty text
    // below.
    switch (failure.kind) {
    case Kind::None:
        break;
    case Kind::MalformedPin:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "%1: отпечаток «%2» не годится: нужны sha256: и 64 шестнадцатеричные "
                   "цифры отпечатка сертификата.")
            .arg(device, failure.systemText);
    case Kind::CertificateWithoutKey:
        return QCoreApplication::translate(
                   "WindowMessages", "%1: для клиентского сертификата %2 не указан закрытый ключ.")
            .arg(device, failure.file);
    case Kind::KeyWithoutCertificate:
        return QCoreApplication::translate(
                   "WindowMessages", "%1: для закрытого ключа %2 не указан клиентский сертификат.")
            .arg(device, failure.file);
    case Kind::Unreadable:
        return QCoreApplication::translate("WindowMessages", "%1: файл %2 не читается (%3).")
            .arg(device, failure.file, failure.systemText);
    case Kind::NoCertificate:
        return QCoreApplication::translate("WindowMessages", "%1: в файле %2 нет сертификата PEM.")
            .arg(device, failure.file);
    case Kind::NoKey:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: в файле %2 нет закрытого ключа PEM.")
            .arg(device, failure.file);
    // The mode is written in octal, padded with zeros to four digits, as chmod takes it: the value
    // 420 becomes "0644". %2 occurs twice and one argument fills both places, so the suggested
    // command names the same file as the complaint.
    case Kind::KeyReadableByOthers:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "%1: закрытый ключ %2 могут читать другие (права %3), и он не "
                   "используется, пока доступен не только владельцу: выполните chmod 600 %2.")
            .arg(device, failure.file,
                 QStringLiteral("%1").arg(failure.mode, 4, 8, QLatin1Char('0')));
    // A port meets an encrypted key only when the site's load left it unopened (it changed
    // since); opening it takes the terminal, so the window words them all alike.
    case Kind::KeyHasPassphrase:
    case Kind::WrongPassphrase:
    case Kind::PassphraseFileUnreadable:
    case Kind::PassphraseFileReadableByOthers:
    case Kind::PassphraseNotTyped:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "%1: закрытый ключ %2 защищён паролем, а пароль здесь не спрашивается: "
                   "снимите пароль (openssl pkey -in %2 -out КОПИЯ.key) или возьмите копию "
                   "ключа без пароля, сделанную для объекта, с правами 600.")
            .arg(device, failure.file);
    case Kind::KeyDoesNotMatchCertificate:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: %2 — не закрытый ключ клиентского сертификата.")
            .arg(device, failure.file);
    case Kind::NoTlsSupport:
        return QCoreApplication::translate(
                   "WindowMessages", "%1: у Qt в этой системе нет поддержки TLS (модуль OpenSSL из "
                                     "libqt6network6).")
            .arg(device);
    }
    // Reached for Kind::None, which has no failure to describe.
    return {};
}

} // namespace

// Gives the short name that fits inside a sentence, as in the too-long message of
// writeProblemText. NOC and byteorder are fixed words that do not go through translation. Kinds
// without a case here, Wiegand and Compatibility among them, come out as the raw key.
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

// Unlike settingName, this gives a caption to stand in quotation marks as the name of a field, and
// it has wording for Wiegand and Compatibility too. A new kind of setting needs a look at both
// functions, since their default labels hide a forgotten case.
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
    // Keys that stand for no field, such as the save or the version, end here and are shown raw.
    default:
        return keyText(key);
    }
}

QString writeProblemText(const WriteProblem& problem)
{
    switch (problem.kind) {
    case WriteProblem::Kind::NoWiegand:
        return QCoreApplication::translate("WindowMessages", "Не выбран тип Wiegand.");
    // The message shows the escape twice: whole as %3, and without its first character as %4,
    // because the text spells out the backslash in words. With the escape \r, %3 is \r and %4 is
    // r. This depends on ControlByteEscape giving a backslash first.
    case WriteProblem::Kind::ControlByte: {
        const QString escape = latin1(ControlByteEscape(problem.controlByte));
        return QCoreApplication::translate("WindowMessages",
                                           "Поле «%1» содержит управляющий символ %2, который "
                                           "нельзя передать считывателю. Запишите его "
                                           "как %3 (обратная косая черта и %4).")
            .arg(fieldCaption(problem.key), latin1(ControlByteName(problem.controlByte)), escape,
                 escape.mid(1));
    }
    // Leaves the switch for the return below it, so the function has a text on every path.
    case WriteProblem::Kind::TooLong:
        break;
    }
    // The numbers are turned into strings first so that all three values can go into one arg()
    // call. The size is given in bytes, which can differ from the number of characters the user
    // sees in the field.
    return QCoreApplication::translate("WindowMessages",
                                       "Слишком длинное значение: %1 (%2 байт, не более %3).")
        .arg(settingName(problem.key), QString::number(problem.bytes),
             QString::number(problem.limit));
}

// The headline for a command the reader did not confirm, chosen by what the key means.
// readOutcomeText uses it as well, with kReadAllKey, so reading and writing share this one table.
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
    // Neither kind has a sentence of its own; both fall through to the raw key after the switch.
    case Kind::Version:
    case Kind::Unknown:
        break;
    }
    return keyText(key);
}

namespace {

// The loss as the failed open it amounts to, when that says what to do: the same line the
// window shows when the open itself finds the port misnamed or the certificate lacking.
QString lineLossAdvice(const std::optional<LineLoss>& loss)
{
    // No recorded loss means no advice, and withLossAdvice then shows its first line alone.
    if (!loss)
        return {};
    PortOpenFailure failure;
    failure.device = loss->device;
    failure.suggestedName = loss->suggestedName;
    failure.tls = loss->suggestedName.startsWith(QLatin1String("rfc2217+tls://"));
    switch (loss->kind) {
    // The window's line already says the connection was lost; a gone device or the
    // system's error gives nothing a technician could act on beyond it.
    case LineLoss::Kind::System:
    case LineLoss::Kind::DeviceGone:
        return {};
    // A server that closed the line is worth advice just when there is another name to try;
    // without one the headline already says everything.
    case LineLoss::Kind::ServerClosed:
        if (loss->suggestedName.isEmpty())
            return {};
        failure.cause = PortOpenFailure::Cause::ServerClosed;
        break;
    // The one loss that carries clientCertificateGiven along: tlsOpenFailureLine has two wordings
    // for this cause, asking the server to allow the certificate when one was given, and telling
    // the user to configure one when it was not.
    case LineLoss::Kind::ClosedAfterTlsBegan:
        failure.cause = PortOpenFailure::Cause::ClosedAfterTlsBegan;
        failure.clientCertificateGiven = loss->clientCertificateGiven;
        break;
    case LineLoss::Kind::ClientCertificateRequired:
        failure.cause = PortOpenFailure::Cause::ClientCertificateRequired;
        break;
    case LineLoss::Kind::ClientCertificateRefused:
        failure.cause = PortOpenFailure::Cause::ClientCertificateRefused;
        break;
    // The advice for this cause consists of the name to use instead, which was copied into the
    // failure before the switch.
    case LineLoss::Kind::TlsOnPlainName:
        failure.cause = PortOpenFailure::Cause::TlsOnPlainName;
        break;
    case LineLoss::Kind::TelnetOnRawPort:
        failure.cause = PortOpenFailure::Cause::TelnetOnRawPort;
        break;
    }
    // Each case that gets this far has set a cause; those with nothing to advise have returned
    // already. A new kind of loss must do one or the other.
    return portOpenFailureLine(failure);
}

// `first`, and under it the advice the loss gives, if any.
QString withLossAdvice(const QString& first, const std::optional<LineLoss>& loss)
{
    const QString advice = lineLossAdvice(loss);
    // An empty advice gives back the first text untouched, with no trailing line break.
    return advice.isEmpty() ? first : twoLines(first, advice);
}

} // namespace

// Gives one line, or that line with advice under it. Reading and writing both use it; the firmware
// upload has its own first line, which names the block, and adds the advice through withLossAdvice
// directly.
QString portLostText(const QString& port, const std::optional<LineLoss>& loss)
{
    return withLossAdvice(
        QCoreApplication::translate("WindowMessages", "Связь с портом %1 потеряна.").arg(port),
        loss);
}

QString partlyWrittenText(std::string_view failedKey)
{
    // The failed key tells how far the writing came. The wording counts on the save being sent
    // after the settings: if the save is what failed, the reader has them all but has not stored
    // them, and with any other key it may have just a part.
    if (MeaningOfKey(failedKey).kind == SettingKeyMeaning::Kind::Save)
        return QCoreApplication::translate(
            "WindowMessages", "Настройки переданы считывателю, но не сохранены в его памяти.");
    return QCoreApplication::translate(
        "WindowMessages",
        "Считыватель получил настройки лишь частично, и они не сохранены в его памяти.");
}

namespace {

using jobs::JobFailure;

// A port that did not open for the command itself: the window's own line, and under it why.
QString openFailedText(const JobFailure& failure, const QString& port)
{
    // A translation is looked up by context and source text together. This line belongs to the
    // context vantrel::MainWindow, not WindowMessages; with a context or wording that has no
    // entry, translate() returns the Russian source text.
    return withPortOpenFailure(
        QCoreApplication::translate("vantrel::MainWindow", "Ошибка открытия %1").arg(port),
        failure.openFailure);
}

} // namespace

QString readOutcomeText(const jobs::ReaderJobOutcome& outcome, const QString& port)
{
    const JobFailure& failure = outcome.failure;
    switch (failure.kind) {
    case JobFailure::Kind::None:
        return QCoreApplication::translate("vantrel::MainWindow", "Настройки прочитаны.");
    case JobFailure::Kind::PortLost:
        return portLostText(port, failure.lineLoss);
    // Every other kind is worded as a read that got no answer. That holds because jobOutcomeText
    // has already dealt with a stop and with a port that did not open; a direct caller has to do
    // the same.
    default:
        break;
    }
    return twoLines(notAcknowledgedText(kReadAllKey), readNotAnsweredAdvice(port, failure.timeout));
}

QString writeOutcomeText(const jobs::ReaderJobOutcome& outcome, const QString& port)
{
    const JobFailure& failure = outcome.failure;
    switch (failure.kind) {
    case JobFailure::Kind::None:
        return QCoreApplication::translate("vantrel::MainWindow", "Успешно записано.");
    case JobFailure::Kind::SettingsRefused:
        // The problem is optional, so it is tested before use; a refusal that carries none gives
        // an empty text.
        return failure.writeProblem ? writeProblemText(*failure.writeProblem) : QString();
    case JobFailure::Kind::PortLost:
        // What the reader was left with goes last, after the loss and its advice if there is any,
        // so this message can run to three parts.
        return twoLines(portLostText(port, failure.lineLoss), partlyWrittenText(failure.key));
    // Nothing was sent in this case, so the note about partly written settings is left out and the
    // text says that the reader keeps its former ones.
    case JobFailure::Kind::IntentNotRecorded:
        return QCoreApplication::translate("WindowMessages",
                                           "Настройки не записаны: журнал объекта не принял "
                                           "строку о том, что будет отправлено. Считыватель "
                                           "сохраняет прежние настройки.");
    default:
        break;
    }
    // Nested to give three parts in a fixed order: which command was not confirmed, what to try,
    // and what state the reader is in now. All three are chosen by the same failed key.
    return twoLines(
        twoLines(notAcknowledgedText(failure.key), notAcknowledgedAdvice(port, failure.key)),
        partlyWrittenText(failure.key));
}

// Each of these texts ends by saying that the settings are unchanged. A caller showing them must
// therefore decode the whole file before applying any of it, the way TForm1::loadCfgFile does.
QString cfgErrorText(const CfgError& error)
{
    // Converted ahead of the switch for the kinds that name a member; TooLarge and NotJson concern
    // the file as a whole and do not use it.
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

// The file name appears just in the message about opening. The other texts describe the contents
// of a file that could be read.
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
        // The limit is shown in units of 1024 * 1024 bytes and the division drops any remainder:
        // 16777216 bytes would read as 16, but 1572864 as 1. A limit that is not a whole number of
        // these units would be understated.
        return QCoreApplication::translate("WindowMessages",
                                           "Файл прошивки повреждён: он больше %1 МБ.")
            .arg(kMaxRomFileSize / (std::uint64_t{1024} * 1024));
    }
    return {};
}

QString uploadOutcomeText(const jobs::ReaderJobOutcome& outcome, const QString& port,
                          const QString& romPath)
{
    const JobFailure& failure = outcome.failure;
    const jobs::FirmwareFacts& firmware = outcome.firmware;
    switch (failure.kind) {
    case JobFailure::Kind::None:
        return QCoreApplication::translate("WindowMessages", "Прошивка загружена.");
    // A failure of the job's first open does not get here through jobOutcomeText, which tests the
    // step and words it itself.
    case JobFailure::Kind::PortNotOpened:
        // The boot-loader's port would not open again: the firmware update's own first line,
        // in no language of the window's.
        return withPortOpenFailure(QStringLiteral("ERROR opening ") + port, failure.openFailure);
    case JobFailure::Kind::RomRefused:
        return romProblemText(failure.romProblem, romPath);
    case JobFailure::Kind::NoBootLoader:
        // Answers came, only late: the reader waits in its boot-loader, and what helps is
        // said in the message itself.
        if (firmware.greetingAnsweredLate)
            return QCoreApplication::translate(
                "WindowMessages", "Загрузчик ответил с опозданием: считыватель ждёт в загрузчике. "
                                  "Загрузите прошивку ещё раз (порт rfc2217:// измеряет настоящее "
                                  "время ответа).");
        return twoLines(QCoreApplication::translate("WindowMessages", "Загрузчик не отвечает."),
                        bootLoaderSilentAdvice(port));
    case JobFailure::Kind::PortLost:
        // failedBlock counts from zero while people count from one, so one is added: a loss at
        // index 0 is reported as block 1. The default message below does the same, and the two
        // must stay in step.
        return withLossAdvice(QCoreApplication::translate(
                                  "WindowMessages", "Связь с устройством потеряна на блоке %1.")
                                  .arg(firmware.failedBlock + 1),
                              failure.lineLoss);
    // All remaining kinds are taken as a block without confirmation, so failedBlock has to be
    // meaningful for them.
    default:
        break;
    }
    return twoLines(QCoreApplication::translate("WindowMessages", "Блок %1 не подтверждён.")
                        .arg(firmware.failedBlock + 1),
                    blockNotAcknowledgedAdvice(port));
}

QString jobOutcomeText(WindowJob command, const jobs::ReaderJobOutcome& outcome,
                       const QString& port, const QString& romPath)
{
    // Said alike whatever the command: a stop leaves nobody to read anything, and a port
    // that did not open gets the window's own line.
    const JobFailure& failure = outcome.failure;
    // The empty text is a signal to the caller that no message is due, not a message to be shown
    // blank.
    if (failure.kind == JobFailure::Kind::Stopped)
        return {};
    // The step matters as well as the kind. A firmware job can also fail when the port is opened
    // again later; that has the same kind but another step, and goes on to uploadOutcomeText for
    // its own first line.
    if (failure.kind == JobFailure::Kind::PortNotOpened && failure.step == jobs::JobStep::Open)
        return openFailedText(failure, port);
    switch (command) {
    case WindowJob::Read:
        return readOutcomeText(outcome, port);
    case WindowJob::Write:
        return writeOutcomeText(outcome, port);
    // Leaves the switch for the last return, so that every path yields a text. romPath matters on
    // this path alone.
    case WindowJob::Firmware:
        break;
    }
    return uploadOutcomeText(outcome, port, romPath);
}

// What went wrong in reaching a device server inside TLS, and what to do.
QString tlsOpenFailureLine(const PortOpenFailure& failure)
{
    const CertificateFacts& c = failure.certificate;
    // The quoted 'UTC' is literal text and converts nothing, so each date must go through toUTC()
    // before it is formatted. A certificate ending at 02:00 on 1 January 2030 in a zone three
    // hours ahead is shown as 2029-12-31 23:00 UTC.
    const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm 'UTC'");
    switch (failure.cause) {
    case PortOpenFailure::Cause::TlsCredentials:
        return credentialsLine(failure.device, failure.credentials);
    case PortOpenFailure::Cause::TlsNotSpoken:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: порт не говорит на TLS (обычный порт): укажите его "
                                           "как tcp:// или rfc2217://.")
            .arg(failure.device);
    case PortOpenFailure::Cause::TlsOnPlainName:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: порт говорит на TLS: укажите его как %2.")
            .arg(failure.device, failure.suggestedName);
    // The fingerprint fills %4 in both places: once to be compared with what the server's owner
    // says, and once as a ready pin value with its sha256: prefix, to be copied into the site
    // file.
    case PortOpenFailure::Cause::CertificateUntrusted:
        return QCoreApplication::translate(
                   "WindowMessages", "%1: сертификат сервера не заверен доверенным (субъект «%2», "
                                     "издатель «%3», отпечаток SHA-256 "
                                     "%4). Если владелец сервера подтверждает этот отпечаток, "
                                     "задайте у сервера в файле объекта ca "
                                     "(сертификат УЦ или самого сервера) или pin = \"sha256:%4\".")
            .arg(failure.device, c.subject, c.issuer, c.sha256);
    // The host that was asked for is shown next to all names the certificate holds, joined by
    // commas, so that the user can pick one of them as the server's name.
    case PortOpenFailure::Cause::CertificateNameMismatch:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: сертификат сервера выписан не на %2 (в нём: %3): "
                                           "назовите сервер так, как в сертификате, "
                                           "или выпустите сертификат на %2.")
            .arg(failure.device, failure.host, c.names.join(QStringLiteral(", ")));
    case PortOpenFailure::Cause::CertificateExpired:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: срок действия сертификата сервера истёк %2: "
                                           "обновите сертификат на сервере (или проверьте "
                                           "часы этого компьютера).")
            .arg(failure.device, c.notAfter.toUTC().toString(dateFormat));
    case PortOpenFailure::Cause::CertificateNotYetValid:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "%1: сертификат сервера действует только с %2: проверьте часы этого компьютера.")
            .arg(failure.device, c.notBefore.toUTC().toString(dateFormat));
    // The order of the arguments carries the meaning: %2 is the fingerprint the server presented,
    // %3 the one that was pinned. Swapped, the text would call the new certificate the pinned one.
    case PortOpenFailure::Cause::CertificatePinMismatch:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "%1: сертификат сервера (SHA-256 %2) не тот, что закреплён (%3): это другой "
                   "сервер или новый "
                   "сертификат; уточните у владельца сервера, прежде чем закреплять новый.")
            .arg(failure.device, c.sha256, failure.pin);
    case PortOpenFailure::Cause::ClientCertificateRequired:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: сервер требует клиентский сертификат, а он не "
                                           "задан: укажите cert и key у сервера в файле "
                                           "объекта.")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClientCertificateRefused:
        return QCoreApplication::translate("WindowMessages",
                                           "%1: сервер отверг клиентский сертификат: попросите "
                                           "разрешить его на сервере (у ser2net — папка "
                                           "allowed_certs в authdir) или возьмите сертификат, "
                                           "выпущенный для этого объекта.")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClosedAfterTlsBegan:
        // The server gave no reason, so the hint goes by what is known on this side: with a client
        // certificate given, a refusal is the likely cause, and without one, a demand for it.
        if (failure.clientCertificateGiven)
            return QCoreApplication::translate(
                       "WindowMessages",
                       "%1: сервер закрыл соединение сразу после начала TLS, не сказав почему "
                       "(если он отверг клиентский сертификат, попросите разрешить его на "
                       "сервере: у ser2net — папка allowed_certs в authdir).")
                .arg(failure.device);
        return QCoreApplication::translate(
                   "WindowMessages",
                   "%1: сервер закрыл соединение сразу после начала TLS, не сказав почему (если "
                   "он требует клиентский сертификат, укажите cert и key у сервера в файле "
                   "объекта).")
            .arg(failure.device);
    // Each chained arg() fills the lowest-numbered marker still left, so the calls must keep the
    // order device, milliseconds, seconds. The cast to seconds cuts off fractions: a limit of 2500
    // ms would be shown as 2.
    case PortOpenFailure::Cause::TlsUndecidable:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "%1: ничего не отправлено: время отклика пути (%2 мс) слишком велико, чтобы "
                   "за %3 с отличить сервер TLS от сервера telnet, который говорит первым.")
            .arg(failure.device)
            .arg(failure.roundTrip.count())
            .arg(std::chrono::duration_cast<std::chrono::seconds>(kTlsListenLimit).count());
    case PortOpenFailure::Cause::TlsFailed:
        return QCoreApplication::translate("WindowMessages", "%1: сбой TLS: %2.")
            .arg(failure.device, failure.systemText);
    // Causes that have nothing to do with TLS give an empty text, which leaves their wording to
    // the caller.
    default:
        return {};
    }
}

// The result strings written here are plain literals that bypass translate(), so they read the
// same whatever language the window speaks.
QString recordResultText(WindowJob command, const jobs::ReaderJobOutcome& outcome)
{
    const JobFailure& failure = outcome.failure;
    switch (failure.kind) {
    case JobFailure::Kind::None:
        return command == WindowJob::Read ? QStringLiteral("read")
                                          : QStringLiteral("written and stored");
    case JobFailure::Kind::NotAnswered:
        return texts::readNotAnswered();
    case JobFailure::Kind::SettingsRefused:
        return failure.writeProblem ? texts::writeProblem(*failure.writeProblem) : QString();
    // The key goes first, to show at which command the line was lost; the loss itself is worded by
    // portWentAway.
    case JobFailure::Kind::PortLost:
        return QString::fromStdString(failure.key) + QStringLiteral(": ") +
               texts::portWentAway(failure.lineLoss);
    default:
        break;
    }
    // A stop of the window's close ends the command's wait as an answer that never came.
    return texts::notAcknowledged(failure.key, failure.timeout);
}

} // namespace vantrel::app
