// Every message the window shows for what the core and the link report, made from the
// typed outcome itself (a kind, a key, a block, a port), in Russian and, with the
// window's translation, in English: the texts are the window's own, byte for byte.

#include "app/failure_advice.h"
#include "app/port_open_message.h"
#include "app/window_messages.h"
#include "core/cfg_file.h"
#include "core/config_commands.h"
#include "core/rom_file.h"
#include "jobs/job_outcome.h"
#include "link/port_open_failure.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

#include <functional>

using Message = std::function<QString()>;
// Lets a std::function be stored as a test data column. Qt needs this declaration at global scope
// and before the first use of the type, so it cannot move into the namespace below.
Q_DECLARE_METATYPE(Message)

namespace {

using namespace vantrel;

// The port name most rows pass in; rows about network or /dev ports pass their own, to show that
// the name is taken over unchanged.
const QString kPort = QStringLiteral("COM3");

// `bytes` is the measured length of the value. The limit is left to its default, and the expected
// texts show it as 250.
WriteProblem tooLong(const char* key, std::size_t bytes)
{
    return {WriteProblem::Kind::TooLong, key, bytes};
}

WriteProblem controlByte(const char* key, char byte)
{
    // The members are filled by position, so the length and the limit are given only to reach the
    // byte at the end; the control-byte texts print neither.
    return {WriteProblem::Kind::ControlByte, key, 0, kMaxConfigValueBytes, byte};
}

using jobs::JobFailure;
using jobs::ReaderJobOutcome;

// The common base of the builders below: it sets the kind, the step and, if given, the reason the
// line was lost. The rest keeps its defaults, so a row states only what its message depends on.
ReaderJobOutcome failed(JobFailure::Kind kind, jobs::JobStep step,
                        std::optional<LineLoss> loss = std::nullopt)
{
    ReaderJobOutcome outcome;
    outcome.failure.kind = kind;
    outcome.failure.step = step;
    outcome.failure.lineLoss = std::move(loss);
    return outcome;
}

// A writing that stopped at the command `key`. With `portLost` the line went away at that command
// instead of the answer staying out.
ReaderJobOutcome notAcknowledged(const char* key, bool portLost = false,
                                 std::optional<LineLoss> loss = std::nullopt)
{
    // string_view compares the characters; comparing the two char pointers with == would compare
    // addresses. ZSAV is the storing step, any other key a setting, and the step decides the last
    // line of the message.
    const bool store = std::string_view(key) == "ZSAV";
    ReaderJobOutcome outcome =
        failed(portLost ? JobFailure::Kind::PortLost : JobFailure::Kind::NotAcknowledged,
               store ? jobs::JobStep::Store : jobs::JobStep::Write, std::move(loss));
    outcome.failure.key = key;
    // The window's texts do not print this time, but the record's text does: "no acknowledgement
    // within 1000 ms".
    outcome.failure.timeout = std::chrono::milliseconds{1000};
    return outcome;
}

// The reading has one command, ZGET, so there is no key to choose; only silence and a lost port
// are told apart.
ReaderJobOutcome readFailed(bool portLost, std::optional<LineLoss> loss = std::nullopt)
{
    ReaderJobOutcome outcome =
        failed(portLost ? JobFailure::Kind::PortLost : JobFailure::Kind::NotAnswered,
               jobs::JobStep::Read, std::move(loss));
    outcome.failure.key = "ZGET";
    // Taken from the command itself, so the "5 s" in the expected text also fails if the real
    // time-out changes without the wording being looked at.
    outcome.failure.timeout = ReadAllCommand().timeout;
    return outcome;
}

// A firmware upload that ended with `kind` (None: loaded) at `failedBlock`.
ReaderJobOutcome upload(JobFailure::Kind kind, int failedBlock = -1,
                        std::optional<LineLoss> loss = std::nullopt)
{
    ReaderJobOutcome outcome = failed(kind, jobs::JobStep::Firmware, std::move(loss));
    outcome.firmware.begun = true;
    // Blocks are counted from 0 here, and -1 means that no block is to blame. The messages add 1
    // for the reader of the text.
    outcome.firmware.failedBlock = failedBlock;
    // Derived from the kind, so a row cannot claim both a failure and a loaded firmware.
    outcome.firmware.loaded = kind == JobFailure::Kind::None;
    return outcome;
}

// Every failure carries the same device, though only the network causes print it. Fields that
// belong to one cause, such as the group or the server's words, are set by the rows that need
// them.
PortOpenFailure openFailure(PortOpenFailure::Cause cause, const QString& systemText = {})
{
    PortOpenFailure failure;
    failure.cause = cause;
    failure.systemText = systemText;
    failure.device = QStringLiteral("10.0.0.5:4001");
    return failure;
}

// Turns a UTF-8 literal into a QString. It also serves English texts that contain letters outside
// ASCII, such as a Cyrillic file name.
QString ru(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Each row keeps a function that makes the message, not the finished text. messages() calls it
// twice, once without and once with the translator, so one typed outcome is checked in both
// languages.
class WindowMessagesTest : public QObject
{
    Q_OBJECT

    QTranslator translator;

    // A row: the message as the window makes it from a typed outcome, in Russian and in
    // English.
    static void row(const char* name, const Message& message, const QString& russian,
                    const QString& english)
    {
        // `message` is stored without being called. Calling it here would fix the text in the
        // language in force while the rows are built, and the English comparison would have
        // nothing to translate.
        QTest::newRow(name) << message << russian << english;
    }

private slots:
    // The translation is only loaded here, not installed, so the Russian comparisons run without
    // it. A failed load stops the run before any row.
    void initTestCase() { QVERIFY(translator.load(QStringLiteral(":/i18n/vantrel_en.qm"))); }

    // The rows are built once, before the first one runs. The functions in them outlive this slot,
    // so they must capture by value whatever they use from it.
    void messages_data()
    {
        // The column type must be exactly Message, or the rows' values would not match it.
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");

        // Refused before anything is sent.
        row(
            "value too long, a family's format",
            [] { return app::writeProblemText(tooLong("ZFME", 251)); },
            ru("Слишком длинное значение: формат Em Marine (251 байт, не более 250)."),
            "Value too long: Em Marine format (251 bytes, at most 250).");
        row(
            "value too long, arguments", [] { return app::writeProblemText(tooLong("ZARI", 400)); },
            ru("Слишком длинное значение: аргументы iCode (400 байт, не более 250)."),
            "Value too long: iCode arguments (400 bytes, at most 250).");
        // The no-card text belongs to no family, so its name stands alone. The too-long message
        // calls it NOC, while the control-byte message below uses the field's caption.
        row(
            "value too long, no-card text",
            [] { return app::writeProblemText(tooLong("ZNOC", 300)); },
            ru("Слишком длинное значение: NOC (300 байт, не более 250)."),
            "Value too long: NOC (300 bytes, at most 250).");
        // 251 is the first length over the limit of 250, so this row sits right at the edge.
        row(
            "value too long, byte order",
            [] { return app::writeProblemText(tooLong("ZBOR", 251)); },
            ru("Слишком длинное значение: byteorder (251 байт, не более 250)."),
            "Value too long: byteorder (251 bytes, at most 250).");
        // The message gives the control character's name and the way to type it: a real CR in the
        // field is refused, and the two characters \r are offered in its place.
        row(
            "control byte in the no-card text",
            [] { return app::writeProblemText(controlByte("ZNOC", '\r')); },
            ru("Поле «Карта убрана» содержит управляющий символ CR, который нельзя передать "
               "считывателю. "
               "Запишите его как \\r (обратная косая черта и r)."),
            "The field \u201cCard removed\u201d holds the control character CR, which cannot be "
            "sent to the "
            "reader. Write it as \\r (backslash and r).");
        // The format fields are named with their family, "Format string, HID", since the same
        // caption appears on each tab.
        row(
            "control byte in a family's format",
            [] { return app::writeProblemText(controlByte("ZFMH", '\t')); },
            ru("Поле «Строка формата, HID» содержит управляющий символ TAB, который нельзя "
               "передать считывателю. "
               "Запишите его как \\t (обратная косая черта и t)."),
            "The field \u201cFormat string, HID\u201d holds the control character TAB, which "
            "cannot be sent to "
            "the reader. Write it as \\t (backslash and t).");
        // LF follows the pattern of CR and TAB: its name, then its short escape.
        row(
            "control byte in the arguments",
            [] { return app::writeProblemText(controlByte("ZARG", '\n')); },
            ru("Поле «Аргументы, Default» содержит управляющий символ LF, который нельзя передать "
               "считывателю. "
               "Запишите его как \\n (обратная косая черта и n)."),
            "The field \u201cArguments, Default\u201d holds the control character LF, which cannot "
            "be sent to "
            "the reader. Write it as \\n (backslash and n).");
        // NUL has no one-letter escape in these texts, so the advice falls back to the hexadecimal
        // form \x00.
        row(
            "control byte in the byte order",
            [] { return app::writeProblemText(controlByte("ZBOR", '\0')); },
            ru("Поле «Порядок байт» содержит управляющий символ NUL, который нельзя передать "
               "считывателю. "
               "Запишите его как \\x00 (обратная косая черта и x00)."),
            "The field \u201cByte order\u201d holds the control character NUL, which cannot be "
            "sent to the "
            "reader. Write it as \\x00 (backslash and x00).");
        row(
            "no Wiegand type",
            [] {
                // No length or byte is given, because the text for a missing Wiegand type is one
                // fixed sentence.
                return app::writeProblemText({WriteProblem::Kind::NoWiegand, "ZWGD"});
            },
            ru("Не выбран тип Wiegand."), "No Wiegand type selected.");

        // A writing stopped at a command: the failure, the advice, what the reader holds.
        const auto stopped = [](const char* failure, const char* setting, const char* left) {
            // Builds the three expected lines: what failed, what to do, what the reader now holds.
            // arg() binds to the middle text alone, before the pieces are joined, so a percent
            // sign in the other two lines would stay as it is.
            return ru(failure) + '\n' +
                   ru("Считыватель на порту COM3 не подтвердил настройку %1: проверьте его питание "
                      "и "
                      "подключение и запишите настройки снова.")
                       .arg(ru(setting)) +
                   '\n' + ru(left);
        };
        // Takes no third text: each row that uses it stopped before the storing, so the closing
        // sentence is the same for all.
        const auto stoppedEn = [](const char* failure, const char* setting) {
            return QString::fromUtf8(failure) + '\n' +
                   QStringLiteral("The reader on port COM3 did not confirm the setting %1: check "
                                  "its power and "
                                  "connection, and write the settings again.")
                       .arg(QString::fromUtf8(setting)) +
                   QStringLiteral("\nThe reader got only part of the settings, and they are not "
                                  "stored in its memory.");
        };
        // Holds for a stop at any setting: earlier commands may have been accepted, but the store
        // command was not reached. The row for ZSAV needs another sentence and writes its own.
        const char* partly =
            "Считыватель получил настройки лишь частично, и они не сохранены в его памяти.";
        // The first line names only the sort of setting, "the format"; the second line says which
        // family's field it was.
        row(
            "format not acknowledged",
            [] { return app::writeOutcomeText(notAcknowledged("ZFME"), kPort); },
            stopped("Ошибка установки формата.", "«Строка формата, Em Marine»", partly),
            stoppedEn("Error setting the format.", "“Format string, Em Marine”"));
        // ZARG is the Default family's arguments key, so the caption ends in "Default" although
        // the key has no letter of its own for it.
        row(
            "arguments not acknowledged",
            [] { return app::writeOutcomeText(notAcknowledged("ZARG"), kPort); },
            stopped("Ошибка установки аргументов.", "«Аргументы, Default»", partly),
            stoppedEn("Error setting the arguments.", "“Arguments, Default”"));
        // The failure line uses the short name NOC and the advice the caption the technician sees
        // on screen.
        row(
            "no-card text not acknowledged",
            [] { return app::writeOutcomeText(notAcknowledged("ZNOC"), kPort); },
            stopped("Ошибка установки NOC.", "«Карта убрана»", partly),
            stoppedEn("Error setting NOC.", "“Card removed”"));
        // Here the name and the caption are the same word, in both languages.
        row(
            "Wiegand not acknowledged",
            [] { return app::writeOutcomeText(notAcknowledged("ZWGD"), kPort); },
            stopped("Ошибка установки Wiegand.", "«Wiegand»", partly),
            stoppedEn("Error setting Wiegand.", "“Wiegand”"));
        // ZDIR is the key behind the compatibility check box, and the advice uses that box's
        // caption.
        row(
            "compatibility not acknowledged",
            [] { return app::writeOutcomeText(notAcknowledged("ZDIR"), kPort); },
            stopped("Ошибка установки режима совместимости.", "«Режим совместимости»", partly),
            stoppedEn("Error setting the compatibility mode.", "“Compatibility mode”"));
        // The first line has the technical word byteorder in both languages; only the caption in
        // the second line is translated.
        row(
            "byte order not acknowledged",
            [] { return app::writeOutcomeText(notAcknowledged("ZBOR"), kPort); },
            stopped("Ошибка установки byteorder.", "«Порядок байт»", partly),
            stoppedEn("Error setting byteorder.", "“Byte order”"));
        // The other families' format strings and arguments, each by its caption.
        const struct
        {
            // Each entry gives the key, then the failure line and the caption in both languages.
            // ZFME and ZARG are missing because they have rows of their own above; together the
            // ten family keys are covered.
            const char* key;
            const char* failure;
            const char* failureEn;
            // The caption includes its quotation marks, «» for Russian and curly quotes for
            // English, since the expected text is compared whole.
            const char* caption;
            const char* captionEn;
        } families[] = {
            {"ZFMT", "Ошибка установки формата.", "Error setting the format.",
             "«Строка формата, Default»", "“Format string, Default”"},
            {"ZARE", "Ошибка установки аргументов.", "Error setting the arguments.",
             "«Аргументы, Em Marine»", "“Arguments, Em Marine”"},
            {"ZFMM", "Ошибка установки формата.", "Error setting the format.",
             "«Строка формата, Mifare»", "“Format string, Mifare”"},
            {"ZARM", "Ошибка установки аргументов.", "Error setting the arguments.",
             "«Аргументы, Mifare»", "“Arguments, Mifare”"},
            {"ZFMH", "Ошибка установки формата.", "Error setting the format.",
             "«Строка формата, HID»", "“Format string, HID”"},
            {"ZARH", "Ошибка установки аргументов.", "Error setting the arguments.",
             "«Аргументы, HID»", "“Arguments, HID”"},
            {"ZFMI", "Ошибка установки формата.", "Error setting the format.",
             "«Строка формата, iCode»", "“Format string, iCode”"},
            {"ZARI", "Ошибка установки аргументов.", "Error setting the arguments.",
             "«Аргументы, iCode»", "“Arguments, iCode”"},
        };
        for (const auto& f : families) {
            // The function is called after this slot has returned, so it needs its own copy of the
            // key. Capturing the loop's reference would leave it pointing into an array that is
            // gone.
            const std::string key = f.key;
            // The lambda is wrapped in Message explicitly: the stream operator stores the type it
            // is given, and a bare lambda would not match the column.
            QTest::addRow("%s not acknowledged", f.key) << Message([key] {
                return app::writeOutcomeText(notAcknowledged(key.c_str()), kPort);
            }) << stopped(f.failure, f.caption, partly) << stoppedEn(f.failureEn, f.captionEn);
        }
        // ZSAV turns the outcome into the storing step. The last line then says that the settings
        // reached the reader but are not stored, in contrast to the partial writing above.
        row(
            "store not acknowledged",
            [] { return app::writeOutcomeText(notAcknowledged("ZSAV"), kPort); },
            ru("Ошибка сохранения.\nСчитыватель на порту COM3 не подтвердил сохранение настроек: "
               "проверьте его "
               "питание и подключение и запишите настройки снова.\nНастройки переданы считывателю, "
               "но не "
               "сохранены в его памяти."),
            "Error storing the settings.\nThe reader on port COM3 did not confirm storing the "
            "settings: check its "
            "power and connection, and write the settings again.\nThe settings reached the reader "
            "but are not "
            "stored in its memory.");
        // With the port gone there is no advice about the reader's power, but the line on the
        // partial settings stays, because commands may already have been accepted.
        row(
            "port lost during the writing",
            [] { return app::writeOutcomeText(notAcknowledged("ZARM", true), kPort); },
            ru("Связь с портом COM3 потеряна.\nСчитыватель получил настройки лишь частично, и они "
               "не сохранены в "
               "его памяти."),
            "The connection to port COM3 was lost.\nThe reader got only part of the settings, and "
            "they are not "
            "stored in its memory.");
        // Settings refused before sending give the same sentence as writeProblemText() alone: no
        // port and no line about the reader, which received nothing.
        row(
            "refused writing",
            [] {
                ReaderJobOutcome refused =
                    failed(JobFailure::Kind::SettingsRefused, jobs::JobStep::Write);
                // 251 bytes is one over the limit; the key ZARH makes it the HID arguments.
                refused.failure.writeProblem =
                    WriteProblem{WriteProblem::Kind::TooLong, "ZARH", 251};
                return app::writeOutcomeText(refused, kPort);
            },
            ru("Слишком длинное значение: аргументы HID (251 байт, не более 250)."),
            "Value too long: HID arguments (251 bytes, at most 250).");

        // Reading.
        row(
            "read not answered",
            [] { return app::readOutcomeText(readFailed(false), QStringLiteral("/dev/ttyUSB0")); },
            ru("Ошибка чтения формата.\nСчитыватель на порту /dev/ttyUSB0 не ответил за 5 с: "
               "проверьте, включено ли "
               "его питание, к этому ли порту он подключён и не занят ли порт другой программой."),
            "Error reading the format.\nThe reader on port /dev/ttyUSB0 did not answer within 5 s: "
            "check that it is "
            "powered, that it is connected to this port, and that no other program is using the "
            "port.");
        // A lost port leaves out the advice given for silence, and a reading carries no line about
        // what the reader holds.
        row(
            "port lost during the reading",
            [] { return app::readOutcomeText(readFailed(true), QStringLiteral("/dev/ttyUSB0")); },
            ru("Связь с портом /dev/ttyUSB0 потеряна."),
            "The connection to port /dev/ttyUSB0 was lost.");
        // No loss is passed, so the text is the plain sentence without a reason.
        row(
            "port lost in the check view", [] { return app::portLostText(kPort); },
            ru("Связь с портом COM3 потеряна."), "The connection to port COM3 was lost.");

        // A line lost for a reason a technician can act on says what to do, as the failed
        // open of the same port would; a plain loss adds nothing.
        const auto lost = [](LineLoss::Kind kind, const char* suggestedName = "") {
            // Fills every field, whichever kind is asked for, so the rows also show which fields
            // the message leaves out.
            LineLoss loss;
            loss.kind = kind;
            loss.device = QStringLiteral("gw:7004");
            loss.suggestedName = QString::fromLatin1(suggestedName);
            // None of the texts expected for a lost line contains this sentence; it is here to
            // prove that the window does not pass the system's words on.
            loss.systemText = QStringLiteral("Connection reset by peer");
            return loss;
        };
        const QString tcpPort = QStringLiteral("tcp://gw:7004");
        // The advice repeats the suggested name exactly as the loss carries it, and starts with
        // the device, not with the port name the user gave.
        row(
            "reading lost to a telnet server behind tcp://",
            [=] {
                return app::readOutcomeText(
                    readFailed(true, lost(LineLoss::Kind::TelnetOnRawPort, "rfc2217://gw:7004")),
                    tcpPort);
            },
            ru("Связь с портом tcp://gw:7004 потеряна.\ngw:7004: это порт telnet (RFC 2217), а не "
               "простой TCP: укажите его как rfc2217://gw:7004."),
            "The connection to port tcp://gw:7004 was lost.\ngw:7004: a telnet (RFC 2217) port, "
            "not raw TCP: name it rfc2217://gw:7004.");
        // The check view has no outcome of a job, only the loss, and still gets the same kind of
        // advice on a second line.
        row(
            "check view lost to a TLS server behind tcp://",
            [=] {
                return app::portLostText(tcpPort,
                                         lost(LineLoss::Kind::TlsOnPlainName, "tls://gw:7004"));
            },
            ru("Связь с портом tcp://gw:7004 потеряна.\ngw:7004: порт говорит на TLS: укажите его "
               "как tls://gw:7004."),
            "The connection to port tcp://gw:7004 was lost.\ngw:7004: the port speaks TLS: name "
            "it tls://gw:7004.");
        // Fixes the order of the three parts: the lost port, then the advice, then what the reader
        // holds. The advice must not push out the warning about partial settings.
        row(
            "writing lost as TLS began, no client certificate",
            [=] {
                return app::writeOutcomeText(
                    notAcknowledged("ZARM", true, lost(LineLoss::Kind::ClientCertificateRequired)),
                    tcpPort);
            },
            ru("Связь с портом tcp://gw:7004 потеряна.\ngw:7004: сервер требует клиентский "
               "сертификат, а он не задан: укажите cert и key у сервера в файле объекта.\n"
               "Считыватель получил настройки лишь частично, и они не сохранены в его памяти."),
            "The connection to port tcp://gw:7004 was lost.\ngw:7004: the server asks for a "
            "client certificate and none was given: give the server cert and key in the site "
            "file.\nThe reader got only part of the settings, and they are not stored in its "
            "memory.");
        // These three kinds give a technician nothing to act on, so all of them must end in the
        // same plain sentence although a device and a system text are set.
        for (const auto kind :
             {LineLoss::Kind::System, LineLoss::Kind::ServerClosed, LineLoss::Kind::DeviceGone})
            row(
                kind == LineLoss::Kind::System       ? "lost by the system"
                : kind == LineLoss::Kind::DeviceGone ? "the device gone"
                                                     : "closed by the server",
                [=] { return app::portLostText(kPort, lost(kind)); },
                ru("Связь с портом COM3 потеряна."), "The connection to port COM3 was lost.");

        // CFG files.
        const auto cfg = [](CfgError::Kind kind, const char* member = "") {
            // Both values are copied into the function, as the parameters are gone by the time it
            // runs. The member is a string literal, which lives as long as the program, so copying
            // the pointer is enough.
            return Message([kind, member] {
                return app::cfgErrorText(CfgError{kind, member, {}});
            });
        };
        // The text has two openings. A file that is too large, is not JSON or lacks a member is
        // "not a settings file"; a wrong value in a known member is an "error in the settings
        // file".
        row("CFG too large", cfg(CfgError::Kind::TooLarge),
            ru("Это не файл настроек: файл слишком велик. Настройки не изменены."),
            "This is not a settings file: the file is too large. The settings were not changed.");
        // No member is named, since without a JSON object there is nothing to look a name up in.
        row("CFG not JSON", cfg(CfgError::Kind::NotJson),
            ru("Это не файл настроек: в файле нет объекта JSON. Настройки не изменены."),
            "This is not a settings file: the file holds no JSON object. The settings were not "
            "changed.");
        // The member's name comes from the error and is printed in quotes, untranslated, so it can
        // be found in the file.
        row("CFG without a member", cfg(CfgError::Kind::MissingMember, "formats"),
            ru("Это не файл настроек: в файле нет поля \"formats\". Настройки не изменены."),
            "This is not a settings file: the file has no member \"formats\". The settings were "
            "not changed.");
        // Both openings end by saying that the settings were not changed, so the user knows the
        // window still holds the old ones.
        row("CFG, not a whole number", cfg(CfgError::Kind::NotWholeNumber, "q7_emulation"),
            ru("Ошибка в файле настроек: значение \"q7_emulation\" не целое число. Настройки не "
               "изменены."),
            "Error in the settings file: the value of \"q7_emulation\" is not a whole number. The "
            "settings were not "
            "changed.");
        // The count of five matches the window's five family tabs, each with its own arguments.
        row("CFG, not five texts", cfg(CfgError::Kind::NotFiveTexts, "arguments"),
            ru("Ошибка в файле настроек: \"arguments\" должно содержать пять строк. Настройки не "
               "изменены."),
            "Error in the settings file: \"arguments\" must hold five texts. The settings were not "
            "changed.");
        // A member that should be a text and is not gets the wording for a wrong value, not the
        // one for a missing member.
        row("CFG, not a text", cfg(CfgError::Kind::NotText, "no_card"),
            ru("Ошибка в файле настроек: значение \"no_card\" не строка. Настройки не изменены."),
            "Error in the settings file: the value of \"no_card\" is not a text. The settings were "
            "not changed.");

        // ROM files. A file name is a part, never a pattern: its "%2" stays as it is.
        const auto rom = [](RomProblem problem, const char* file = "a.ROM") {
            // The file name is passed in each row, but only the message for a file that cannot be
            // opened prints it.
            return Message(
                [problem, file] { return app::romProblemText(problem, QString::fromUtf8(file)); });
        };
        // The name contains "%2" and Cyrillic letters. If it were treated as a pattern, a later
        // arg() could replace the "%2"; the English text also goes through ru() because of those
        // letters.
        row("ROM cannot open", rom(RomProblem::CannotOpen, "/fw/100%2 Ёлка.ROM"),
            ru("Ошибка открытия файла /fw/100%2 Ёлка.ROM"),
            ru("Error opening the file /fw/100%2 Ёлка.ROM"));
        // This and the next two rows tell apart the ways the length at the end can be wrong: the
        // file is too short to hold it, it is below 4, or it is larger than the file.
        row("ROM too short", rom(RomProblem::TooShort),
            ru("Файл прошивки повреждён: он короче 4 байт."),
            "The firmware file is damaged: it is shorter than 4 bytes.");
        row("ROM count too small", rom(RomProblem::CountTooSmall),
            ru("Файл прошивки повреждён: длина в его конце меньше 4."),
            "The firmware file is damaged: the length at its end is less than 4.");
        // The opposite edge of the previous row: the stored length claims more than the file
        // holds.
        row("ROM count beyond the file", rom(RomProblem::CountBeyondFile),
            ru("Файл прошивки повреждён: длина в его конце больше размера файла."),
            "The firmware file is damaged: the length at its end is larger than the file.");
        // Not described as damage: the file is well formed but has nothing to load.
        row("ROM empty", rom(RomProblem::EmptyPayload), ru("Файл прошивки не содержит данных."),
            "The firmware file holds no data.");
        // The Russian text writes the unit as МБ and the English one as MiB, so the two are not
        // word-for-word copies.
        row("ROM too large", rom(RomProblem::TooLarge),
            ru("Файл прошивки повреждён: он больше 16 МБ."),
            "The firmware file is damaged: it is larger than 16 MiB.");

        // The firmware upload; a block is counted from 1 for the technician.
        const auto uploaded = [](const ReaderJobOutcome& outcome) {
            // Copies the outcome into the function, so a row can pass a temporary. No ROM file
            // name is given, because none of the texts made through it names the file.
            return Message([outcome] { return app::uploadOutcomeText(outcome, kPort, {}); });
        };
        // The one upload row without a failure: the kind None sets `loaded`, and the text is a
        // single sentence with no port.
        row("firmware loaded", uploaded(upload(JobFailure::Kind::None)), ru("Прошивка загружена."),
            "Firmware loaded.");
        row(
            "firmware port not opened again",
            [] {
                ReaderJobOutcome notOpened = upload(JobFailure::Kind::PortNotOpened);
                // The reason for the failed opening travels inside the outcome. Its advice becomes
                // the second line, worded as in the "in use" row further down, while the first
                // line is the same in both languages.
                notOpened.failure.openFailure =
                    openFailure(PortOpenFailure::Cause::InUse, QStringLiteral("busy"));
                return app::uploadOutcomeText(notOpened, kPort, {});
            },
            ru("ERROR opening COM3\nПорт занят другой программой (busy): закройте её и повторите."),
            "ERROR opening COM3\nAnother program holds the port (busy): close it and try again.");
        // Without an answer the reader may be in any state, so the advice is to switch its power
        // off and on before trying again.
        row("boot-loader silent", uploaded(upload(JobFailure::Kind::NoBootLoader)),
            ru("Загрузчик не отвечает.\nЗагрузчик считывателя на порту COM3 не ответил: выключите "
               "и снова включите "
               "питание считывателя, затем запустите загрузку прошивки снова."),
            "The boot-loader does not answer.\nThe boot-loader of the reader on port COM3 did not "
            "answer: switch the "
            "reader's power off and on again, then start the firmware update again.");
        row(
            "boot-loader answered late",
            [] {
                ReaderJobOutcome late = upload(JobFailure::Kind::NoBootLoader);
                // The kind stays NoBootLoader, and this flag alone changes the message: the reader
                // did answer, only too late, so it is already waiting and needs no power
                // switching.
                late.firmware.greetingAnsweredLate = true;
                return app::uploadOutcomeText(late, kPort, {});
            },
            ru("Загрузчик ответил с опозданием: считыватель ждёт в загрузчике. Загрузите прошивку "
               "ещё раз (порт "
               "rfc2217:// измеряет настоящее время ответа)."),
            "The boot-loader answered late: the reader waits in its boot-loader. Load the firmware "
            "again (an "
            "rfc2217:// port measures the real answer time).");
        // Block index 2 is shown as block 3. The advice says that the reader waits in its
        // boot-loader, so a new upload can start from there.
        row("block not acknowledged", uploaded(upload(JobFailure::Kind::BlockNotAcknowledged, 2)),
            ru("Блок 3 не подтверждён.\nСчитыватель на порту COM3 ждёт прошивку в загрузчике: "
               "проверьте его питание "
               "и подключение и запустите загрузку прошивки снова."),
            "Block 3 was not acknowledged.\nThe reader on port COM3 waits for firmware in its "
            "boot-loader: check its "
            "power and connection, and start the firmware update again.");
        // Index 16 becomes block 17. The sentence speaks of "the device" and does not name the
        // port, unlike the lost-port texts of reading and writing.
        row("line lost at a block", uploaded(upload(JobFailure::Kind::PortLost, 16)),
            ru("Связь с устройством потеряна на блоке 17."),
            "The connection to the device was lost at block 17.");
        // Index 0 is a real block and must show as block 1; only -1 stands for no block. The
        // reason for the loss follows on a second line.
        row(
            "line lost at a block: the client certificate refused",
            [] {
                LineLoss loss;
                // Refused is a different case from the missing certificate in the writing row:
                // here one was given, so the advice is to have it allowed or to use another.
                loss.kind = LineLoss::Kind::ClientCertificateRefused;
                loss.device = QStringLiteral("gw:7004");
                return app::uploadOutcomeText(upload(JobFailure::Kind::PortLost, 0, loss), kPort,
                                              QStringLiteral("a.ROM"));
            },
            ru("Связь с устройством потеряна на блоке 1.\ngw:7004: сервер отверг клиентский "
               "сертификат: попросите разрешить его на сервере (у ser2net — папка allowed_certs в "
               "authdir) или возьмите сертификат, выпущенный для этого объекта."),
            "The connection to the device was lost at block 1.\ngw:7004: the server refused the "
            "client certificate: have it allowed on the server (ser2net: the allowed_certs folder "
            "in its authdir), or use the certificate made for this site.");
        row(
            "ROM refused by the upload",
            [] {
                // The job itself turned the file down, so the text is the one romProblemText()
                // gives for the same problem, without a block or a port.
                ReaderJobOutcome outcome = upload(JobFailure::Kind::RomRefused);
                outcome.failure.romProblem = RomProblem::EmptyPayload;
                return app::uploadOutcomeText(outcome, kPort, QStringLiteral("a.ROM"));
            },
            ru("Файл прошивки не содержит данных."), "The firmware file holds no data.");

        // A port that will not open: the line under "Ошибка открытия <port>".
        using Cause = PortOpenFailure::Cause;
        // Copies the failure, so each row keeps the state it had at this point even when the
        // variable is copied or changed for the next one.
        const auto opened = [](const PortOpenFailure& failure) {
            return Message([failure] { return portOpenFailureLine(failure); });
        };
        // The system's own words stand in brackets and are not translated; only the sentence
        // around them changes with the language.
        row("no such port",
            opened(openFailure(Cause::NotFound, QStringLiteral("No such file or directory"))),
            ru("Такого порта нет в системе (No such file or directory): проверьте имя порта и "
               "подключение "
               "считывателя."),
            "No such port on this system (No such file or directory): check the port name and that "
            "the reader is "
            "connected.");
        // The base of three rows about missing rights. They share the cause and the system text
        // and differ in the remedy and the group, which decide the advice.
        PortOpenFailure group =
            openFailure(Cause::AccessDenied, QStringLiteral("Permission denied"));
        group.deviceGroup = QStringLiteral("dialout");
        group.deviceOwner = QStringLiteral("root");
        // With this remedy the text names the group twice, once as an explanation and once inside
        // the command to run.
        group.remedy = PortOpenFailure::Remedy::JoinGroup;
        row("permission, the group may open it", opened(group),
            ru("Нет прав на порт (Permission denied): он доступен группе dialout. Добавьте себя в "
               "группу командой "
               "sudo usermod -aG dialout $USER и войдите в систему заново."),
            "No permission to use the port (Permission denied): it is open to the group dialout. "
            "Add yourself to "
            "the group with sudo usermod -aG dialout $USER and log in again.");
        PortOpenFailure owner = group;
        owner.deviceGroup = QStringLiteral("root");
        // The remedy, not the group's name, turns the advice from joining a group to acting as the
        // owner or adding a udev rule.
        owner.remedy = PortOpenFailure::Remedy::OwnerOrUdevRule;
        row("permission, only the owner may open it", opened(owner),
            ru("Нет прав на порт (Permission denied): он доступен только своему владельцу root. "
               "Откройте его от "
               "имени владельца или дайте доступ к нему правилом udev."),
            "No permission to use the port (Permission denied): only its owner root may open it. "
            "Open it as its "
            "owner, or grant access to it with a udev rule.");
        // Copied from `group`, so the remedy is still JoinGroup. With no group to name, the
        // command could not be completed, and the text stops after the reason.
        PortOpenFailure unknownGroup = group;
        unknownGroup.deviceGroup.clear();
        row("permission, group unknown", opened(unknownGroup),
            ru("Нет прав на порт (Permission denied)."),
            "No permission to use the port (Permission denied).");
        row("in use", opened(openFailure(Cause::InUse, QStringLiteral("locked"))),
            ru("Порт занят другой программой (locked): закройте её и повторите."),
            "Another program holds the port (locked): close it and try again.");
        // The "%2" in the system text must come out unchanged, as in the file name of the ROM row:
        // outside text is a part, not a pattern.
        row("other", opened(openFailure(Cause::Other, QStringLiteral("Unknown error %2"))),
            ru("Причина: Unknown error %2."), "Cause: Unknown error %2.");
        // An opening that was stopped is not an error to explain, so the line is empty in both
        // languages.
        row("stopped: nothing to say", opened(openFailure(Cause::Stopped)), QString(), QString());
        // The name could not be understood, so the text shows the two accepted forms and leaves
        // out the device.
        row("bad network name", opened(openFailure(Cause::BadNetworkName)),
            ru("Сетевой порт задаётся в виде tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ."),
            "A network port is named tcp://HOST:PORT or rfc2217://HOST:PORT.");
        // From here on the causes concern a device server, and the texts begin with the device as
        // host and port.
        row("host not found",
            opened(openFailure(Cause::HostNotFound, QStringLiteral("Host not found"))),
            ru("10.0.0.5:4001: узел не найден (Host not found): проверьте имя сервера портов."),
            "10.0.0.5:4001: host unknown (Host not found): check the name of the device server.");
        row("connection refused",
            opened(openFailure(Cause::ConnectionRefused, QStringLiteral("refused"))),
            ru("10.0.0.5:4001: в соединении отказано (refused): проверьте номер порта и настройку "
               "сервера портов."),
            "10.0.0.5:4001: connection refused (refused): check the port number and the device "
            "server's settings.");
        // The failure carries no time, so the 3 s can only come from the code that makes the text.
        // A changed time-out shows up here.
        row("connect time-out, from its constant", opened(openFailure(Cause::ConnectTimeout)),
            ru("10.0.0.5:4001: нет ответа за 3 с: проверьте адрес, сеть и питание сервера портов."),
            "10.0.0.5:4001: no answer within 3 s: check the address, the network and the device "
            "server's power.");
        PortOpenFailure inUse = openFailure(Cause::InUseByOtherClient);
        // The server's words are kept apart from the operating system's: they stand in quotation
        // marks after "it said", not in brackets.
        inUse.serverText = QStringLiteral("Port already in use");
        row("in use by another client", opened(inUse),
            ru("10.0.0.5:4001: порт занят другим клиентом сервера портов (сервер ответил «Port "
               "already in use»): "
               "закройте другое подключение и повторите."),
            "10.0.0.5:4001: in use by another client of the device server (it said “Port already "
            "in use”): close "
            "the other connection and try again.");
        // The server gave a reason that fits no known case, so its words are quoted and no advice
        // is added.
        PortOpenFailure refused = openFailure(Cause::ServerRefused);
        refused.serverText = QStringLiteral("go away");
        row("server refused", opened(refused),
            ru("10.0.0.5:4001: сервер портов ответил «go away» и закрыл соединение."),
            "10.0.0.5:4001: the device server said “go away” and closed the connection.");
        // The counterpart of the row above: the connection was closed and there is nothing to
        // quote.
        row("server closed", opened(openFailure(Cause::ServerClosed)),
            ru("10.0.0.5:4001: сервер портов закрыл соединение без ответа."),
            "10.0.0.5:4001: the device server closed the connection without a word.");
        row("not an RFC 2217 server", opened(openFailure(Cause::NotRfc2217Server)),
            ru("10.0.0.5:4001: сервер портов не поддерживает RFC 2217: укажите порт как "
               "tcp://10.0.0.5:4001."),
            "10.0.0.5:4001: the device server does not speak RFC 2217: name the port "
            "tcp://10.0.0.5:4001.");
        // Also 3 s without a time in the failure. The advice differs from the connect time-out:
        // the name and DNS, not the network or the server's power.
        row("name lookup time-out, from its constant",
            opened(openFailure(Cause::NameLookupTimeout)),
            ru("10.0.0.5:4001: имя узла не удалось найти за 3 с: проверьте имя сервера портов и "
               "настройку DNS."),
            "10.0.0.5:4001: the name lookup did not finish within 3 s: check the device server's "
            "name and the DNS "
            "settings.");
        PortOpenFailure files = openFailure(Cause::TooManyOpenFiles);
        // The limit is printed as given, so the user sees which value to raise.
        files.openFilesLimit = 256;
        row("too many open files", opened(files),
            ru("Слишком много открытых файлов (предел 256): закройте другие программы или "
               "поднимите предел "
               "(ulimit -n)."),
            "Too many open files (limit 256): close other programs or raise the limit (ulimit "
            "-n).");
        row("telnet on a raw port", opened(openFailure(Cause::TelnetOnRawPort)),
            ru("10.0.0.5:4001: это порт telnet (RFC 2217), а не простой TCP: укажите его как "
               "rfc2217://10.0.0.5:4001."),
            "10.0.0.5:4001: a telnet (RFC 2217) port, not raw TCP: name it "
            "rfc2217://10.0.0.5:4001.");

        // The site's record is shared with the command line: its words are the command
        // line's, whatever the window's language.
        const auto recorded = [](const char* name, const Message& message, const char* text) {
            // Puts the same text in both language columns, so the run with the translator
            // installed proves that the translation does not reach the record.
            row(name, message, QString::fromLatin1(text), QString::fromLatin1(text));
        };
        // A default outcome has no failure, and for a writing that means both sent and stored.
        recorded(
            "record: written",
            [] { return app::recordResultText(app::WindowJob::Write, ReaderJobOutcome{}); },
            "written and stored");
        // The record names the raw key and the exact time in milliseconds, where the window shows
        // a caption and advice.
        recorded(
            "record: not acknowledged",
            [] { return app::recordResultText(app::WindowJob::Write, notAcknowledged("ZNOC")); },
            "ZNOC: no acknowledgement within 1000 ms");
        recorded(
            "record: port lost, the server closed",
            [] {
                LineLoss loss;
                // The window adds nothing for this kind of loss, but the record does note in
                // brackets that the server closed the connection.
                loss.kind = LineLoss::Kind::ServerClosed;
                return app::recordResultText(app::WindowJob::Write,
                                             notAcknowledged("ZARM", true, loss));
            },
            "ZARM: the port went away (the device server closed the connection)");
        // The same empty outcome as for the writing; only the job passed in turns the text into
        // "read".
        recorded(
            "record: read", [] { return app::recordResultText(app::WindowJob::Read, {}); }, "read");
        // The row sets neither a key nor a time-out, yet ZGET and 5000 ms are expected.
        recorded(
            "record: read not answered",
            [] {
                return app::recordResultText(
                    app::WindowJob::Read,
                    failed(JobFailure::Kind::NotAnswered, jobs::JobStep::Read, std::nullopt));
            },
            "ZGET: no reply within 5000 ms");
    }

    void messages()
    {
        QFETCH(Message, message);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        // The Russian text comes first, while no translator is installed: it is the source text
        // itself.
        QCOMPARE(message(), russian);
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Calls the same function again; the text is translated at the moment it is made, so a
        // QString kept from the first call would still be Russian.
        const QString translated = message();
        // The translator is removed before the comparison because a failing QCOMPARE leaves the
        // slot at once. Left installed, it would turn the Russian half of each later row into
        // English.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, english);
    }
};

// The messages are made without a window, so no display is needed; a QCoreApplication is enough to
// install the translator.
QTEST_GUILESS_MAIN(WindowMessagesTest)
#include "window_messages_test.moc"
