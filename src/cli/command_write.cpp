// vantrel-cli write: the same settings to every named reader at once. Each reader is read
// first, so that a setting given by no option and no file stays as that reader has it.
#include "cli/texts.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/interrupt_policy.h"
#include "cli/machine_output.h"
#include "cli/port_jobs.h"
#include "cli/reader_session.h"
#include "cli/settings_differences.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/reader_settings.h"
#include "core/settings_file.h"

#include "link/serial_link.h"

#include <QFile>
#include <QMetaObject>

#include <optional>
#include <string_view>
#include <variant>

namespace vantrel::cli {

namespace {

// Passes the length along, since a string_view need not end in a NUL.
QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// No command may carry CR, LF, TAB or NUL: a value holding one is refused before any port
// is touched, naming the setting ("format Mifare (\"formats\" entry 2)" in a file).
std::optional<QString> controlByteRefusal(const SettingsPatch& patch, const QString& origin, bool fromFile)
{
    // Stops at the first setting that holds such a byte, so one message names one setting even
    // when several are affected.
    for (const auto& [key, value] : PatchTexts(patch)) {
        const auto at = ControlByteIn(value);
        if (!at)
            continue;
        const char c = value[*at];
        // The escape is shown whole and then without its first character: for an escape of \r the
        // advice reads "write \r as the characters backslash and r".
        const QString escape = latin1(ControlByteEscape(c));
        // For an option the origin already names the setting, so nothing is added; a file can hold
        // many settings, so there the key is spelled out.
        const QString setting = fromFile ? QString::fromStdString(texts::settingName(key) + " (" + texts::settingMember(key) + ")")
                                         : QString();
        return origin + setting +
               QStringLiteral(" holds a control character (%1) that no reader command may carry; "
                              "write %2 as the characters backslash and %3")
                   .arg(latin1(ControlByteName(c)), escape, escape.mid(1));
    }
    return std::nullopt;
}

// The settings the options ask for, or the usage error that refuses them.
std::variant<SettingsPatch, QString> patchFromOptions(const QCommandLineParser& p,
                                                      const QCommandLineOption& settingsFile,
                                                      const QCommandLineOption& wiegand,
                                                      const QCommandLineOption& compat,
                                                      const QCommandLineOption& byteOrder,
                                                      const QCommandLineOption& noCard)
{
    // Holds the file's settings, or stays empty without a file. The options are gathered in a
    // patch of their own and laid over this one at the end.
    SettingsPatch patch;
    if (p.isSet(settingsFile)) {
        const QString name = p.value(settingsFile);
        // "-" is standard input: settings piped from another reader's 'read --json'.
        QFile file(name);
        // With "-" the QFile takes over the already open stdin and its name is not used as a path.
        // A real file of that name can be given as ./-.
        const bool opened = name == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                       : file.open(QIODevice::ReadOnly);
        if (!opened)
            return name + QStringLiteral(": cannot read the settings file: ") + file.errorString();
        // One byte past the limit is enough for the reader of the file to refuse it.
        // A pipe gives its bytes as they come: read on until its end.
        QByteArray bytes;
        // Each round asks for what is still missing up to the limit plus one. A file of exactly
        // the limit runs one more round, gets an empty chunk and ends; one byte more makes the
        // size exceed the limit and ends the loop, leaving the excess visible to ReadSettingsFile.
        while (bytes.size() <= qsizetype(kMaxCfgFileSize)) {
            const QByteArray chunk = file.read(qint64(kMaxCfgFileSize) + 1 - bytes.size());
            if (chunk.isEmpty())
                break;
            bytes += chunk;
        }
        auto read = ReadSettingsFile(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (const auto* error = std::get_if<SettingsFileError>(&read))
            return name + QStringLiteral(": ") + texts::settingsFileError(*error);
        patch = std::get<SettingsPatch>(std::move(read));
        // The file is checked before the options are merged, so a control character in it is
        // refused even where an option would have replaced that value.
        if (const auto refusal = controlByteRefusal(patch, name + QStringLiteral(": "), true))
            return *refusal;
    }

    // Options given beside a file win over it.
    SettingsPatch options;
    if (p.isSet(wiegand)) {
        bool number = false;
        const int bits = p.value(wiegand).toInt(&number);
        // Two faults share one message: text that is no decimal number, such as "abc", and a
        // number that names no Wiegand type on offer, such as 35.
        if (!number || !WiegandIndexOf(bits))
            return QStringLiteral("--wiegand %1: the reader has no such Wiegand output "
                                  "(26, 34, 37, 40, 42, 50 or 58 bits)")
                .arg(p.value(wiegand));
        options.wiegandBits = bits;
    }
    if (p.isSet(compat)) {
        const QString value = p.value(compat);
        // The comparison is exact, so "ON" or "1" is refused rather than read as off.
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return QStringLiteral("--compat %1: say on or off").arg(value);
        options.compatibility = value == QLatin1String("on");
    }
    if (p.isSet(byteOrder)) {
        const QString value = p.value(byteOrder);
        if (!IsByteOrder(value.toStdString()))
            return QStringLiteral("--byte-order %1: give eight digits, such as 01234567").arg(value);
        options.byteOrder = value.toStdString();
    }
    if (p.isSet(noCard)) {
        const QString value = p.value(noCard);
        // toAnsi reports through this flag whether each character had a place in the code page.
        // Without it a reader could be given a text other than the one typed.
        bool lossless = true;
        std::string bytes = toAnsi(value.toStdU16String(), &lossless);
        if (!lossless)
            return QStringLiteral("--no-card: the text holds characters the reader's code page "
                                  "cannot hold");
        // The length is measured after conversion because the limit counts bytes, and in some code
        // pages a character takes more than one.
        if (bytes.size() > kMaxConfigValueBytes)
            return QStringLiteral("--no-card: the text is %1 bytes long; the reader takes at most %2")
                .arg(bytes.size())
                .arg(kMaxConfigValueBytes);
        // The text goes into the patch before the control check, since controlByteRefusal looks
        // through a patch and not a single value.
        options.noCard = std::move(bytes);
        if (const auto refusal = controlByteRefusal(options, QStringLiteral("--no-card: the text"), false))
            return *refusal;
    }
    // Merging waits until each option has passed. With Wiegand 26 and compatibility on in the
    // file, --wiegand 34 gives 34 and leaves compatibility on.
    patch.overrideWith(options);
    // Emptiness is tested on the merged patch, so a file that gives no setting is accepted when an
    // option beside it gives one.
    if (patch.empty())
        return p.isSet(settingsFile)
                   ? p.value(settingsFile) + QStringLiteral(": nothing to write: the file gives no setting")
                   : QStringLiteral("nothing to write: give --settings FILE or a setting "
                                    "(--wiegand, --compat, --byte-order, --no-card)");
    return patch;
}

} // namespace

// Whatever can be refused without a reader is refused before runOnEveryPort, so a usage error
// leaves the readers untouched. After that each port runs the same job on the one finished patch,
// and its result goes both to the result lines and to the machine output.
int runWrite(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("write"),
        QStringLiteral("Writes settings to the reader on every PORT at once and makes each reader "
                       "store them. Every reader is read first: a setting given by no option and no "
                       "file stays as that reader has it. One result line per port, in the order "
                       "the ports were named."));
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption settingsFile(
        QStringLiteral("settings"),
        QStringLiteral("Settings as a JSON object (as 'read --json' prints it; any member may be "
                       "left out) or a CFG file; - reads standard input."),
        QStringLiteral("FILE"));
    const QCommandLineOption wiegand(QStringLiteral("wiegand"),
                                     QStringLiteral("Wiegand output: 26, 34, 37, 40, 42, 50 or 58 bits."),
                                     QStringLiteral("BITS"));
    const QCommandLineOption compat(QStringLiteral("compat"),
                                    QStringLiteral("Compatibility mode: on or off."),
                                    QStringLiteral("on|off"));
    const QCommandLineOption byteOrder(QStringLiteral("byte-order"),
                                       QStringLiteral("Byte order: eight digits, such as 01234567."),
                                       QStringLiteral("DIGITS"));
    const QCommandLineOption noCard(QStringLiteral("no-card"),
                                    QStringLiteral("No-card text, escapes as typed (No Card\\r\\n)."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption verify(QStringLiteral("verify"),
                                    QStringLiteral("Read every reader again after the store and name "
                                                   "each setting that differs."));
    p.addOptions({settingsFile, wiegand, compat, byteOrder, noCard, verify});
    MachineOutput machine(QStringLiteral("write"));
    machine.addOptions(p);
    p.addPositionalArgument(QStringLiteral("PORT"),
                            QStringLiteral("A reader's serial port, or tcp://HOST:PORT or rfc2217://HOST:PORT "
                                           "for one behind a device server; as many as needed."),
                            QStringLiteral("PORT [PORT ...]"));
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    const QStringList ports = p.positionalArguments();
    if (ports.isEmpty())
        return sub.usageError(QStringLiteral("no port named"));
    if (const auto problem = portArgumentProblem(ports, QStringLiteral("--settings")))
        return sub.usageError(*problem);
    // Each name gets its own job, so the same port named twice would have two jobs competing for
    // one reader.
    if (const auto twice = portNamedTwice(ports))
        return sub.usageError(*twice + QStringLiteral(": port named twice"));
    // Built once for all ports, so standard input is read a single time and each reader is given
    // the same values.
    auto made = patchFromOptions(p, settingsFile, wiegand, compat, byteOrder, noCard);
    if (const auto* refusal = std::get_if<QString>(&made))
        return sub.usageError(*refusal);
    const SettingsPatch patch = std::get<SettingsPatch>(std::move(made));
    const bool verifying = p.isSet(verify);
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);

    ResultLines lines(ports, machine.json());
    // A closed pipe or a hang-up never leaves a reader half written; the first Ctrl-C lets
    // every begun write end, the second stops them.
    InterruptPolicy policy(int(ports.size()));
    // The signal carries how many writes had begun. With 0 there is nothing to wait for; with 1
    // the message says "1 write", "it" and "that reader", with 3 it says "3 writes", "them" and
    // "those readers".
    QObject::connect(&policy, &InterruptPolicy::finishing, [](int begun) {
        if (begun == 0) {
            printLine(stderr, QStringLiteral("interrupted: no write had begun, none will"));
            return;
        }
        printLine(stderr, QStringLiteral("finishing %1; Ctrl-C again stops %2 and leaves %3 partly written "
                                         "and not stored")
                              .arg(begun == 1 ? QStringLiteral("1 write") : QStringLiteral("%1 writes").arg(begun),
                                   begun == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                                   begun == 1 ? QStringLiteral("that reader") : QStringLiteral("those readers")));
    });
    QObject::connect(&policy, &InterruptPolicy::stopping,
                     [] { printLine(stderr, QStringLiteral("stopping every write now")); });
    // The job keeps references to the patch and the policy, so both must outlive each job; what
    // changes during a write is local to the job.
    const auto job = [&patch, &policy, verifying](SerialLink& link, const QString& port, int index) {
        // The policy may call this from another thread, so the abort is queued and runs in the
        // thread the link belongs to, once that thread's event loop gets to it. Calling abort()
        // directly would touch the link from outside its thread.
        PortUnderPolicy work(&policy, index, [&link] {
            QMetaObject::invokeMethod(&link, [&link] { link.abort(); }, Qt::QueuedConnection);
        });
        PortResult r;
        // Returns r with the facts gathered so far, such as the version before, where a fresh
        // PortResult would drop them. It does not set ok, so no earlier step may have set it.
        const auto failed = [&r](const QString& why) {
            r.text = why;
            return r;
        };
        ReaderSession session(link, port);
        // Reading changes nothing on the reader: a port interrupted while it reads has not begun.
        std::optional<ReaderSettings> held;
        if (session.open())
            held = session.read();
        // Used at two points: when the reading was interrupted, and when the reading succeeded but
        // the write was no longer allowed to begin.
        const PortResult notWritten{false, QStringLiteral("not written (interrupted); the reader keeps its settings")};
        // An interrupted reading usually fails as well, so the interruption is asked about first;
        // otherwise the user would see a port fault that Ctrl-C caused.
        if (!held)
            return work.interrupted() ? notWritten : PortResult{false, session.failure()};
        // The dividing line of the job: a port that gets past it counts as begun, and the first
        // Ctrl-C lets it finish. No set command may be sent above it.
        if (!work.tryBegin())
            return notWritten;
        r.facts.versionBefore = versionText(*held);
        // The patch is laid over what this reader holds, so wanted is a full set of settings. A
        // patch with just a Wiegand type leaves each format as this reader had it, even when the
        // other readers differ.
        const ReaderSettings wanted = patch.appliedTo(*held);
        if (!session.write(wanted)) {
            // The message depends on where the write ended. An empty key means no command is to
            // blame, so nothing is said about a half-written reader; ZSAV is the store that
            // follows the set commands, so a failure there means the new values are held but not
            // stored; another key means some may be missing.
            if (!work.stopped()) {
                // A write cut midway leaves the reader with what it took, unstored.
                if (session.failedKey().isEmpty())
                    return PortResult{false, session.failure()};
                return PortResult{false, session.failure() +
                                             (session.failedKey() == QLatin1String("ZSAV")
                                                  ? QStringLiteral("; the reader holds every new setting, not stored")
                                                  : QStringLiteral("; the reader holds settings partly written and "
                                                                   "not stored"))};
            }
            // The same distinction for a write stopped by the second Ctrl-C, where the link's own
            // failure text is left out because the interruption is the cause.
            if (session.failedKey() == QLatin1String("ZSAV"))
                return PortResult{false, QStringLiteral("stopped (interrupted) at ZSAV; the reader holds every "
                                                        "new setting, not stored")};
            return PortResult{false, QStringLiteral("stopped (interrupted) at %1; the reader holds settings "
                                                    "partly written and not stored")
                                         .arg(session.failedKey())};
        }
        // Without --verify nothing is read back: what the reader holds is not known, so no
        // digest claims it.
        if (!verifying)
            return PortResult{true, QStringLiteral("written and stored"), r.facts};
        // The write was let finish, but the reading back is skipped. The result is not ok although
        // the settings are stored, because the check that --verify asked for was not made.
        if (work.interrupted())
            return PortResult{false, QStringLiteral("written and stored; not verified (interrupted)")};
        const auto stored = session.read();
        if (!stored)
            return failed(QStringLiteral("written and stored; verify: ") + session.failure());
        // The facts come from what the reader returned and not from what was sent, so the digest
        // describes settings that were really read.
        r.facts.versionAfter = versionText(*stored);
        r.facts.settingsSha256 = settingsDigest(*stored);
        // The argument order differs between the two calls: DifferingSettings takes the wanted
        // settings first, settingDifferences takes the held ones first. Swapping the latter would
        // exchange held and wanted in the report.
        const auto differing = DifferingSettings(wanted, *stored);
        if (!differing.empty()) {
            r.facts.differences =
                differencesJson(settingDifferences(*stored, wanted, std::string(kDefaultTestData)));
            return failed(texts::heldOtherValues(differing));
        }
        return PortResult{true, QStringLiteral("written, stored and verified"), r.facts};
    };
    runOnEveryPort(ports, job, [&](int index, const PortResult& result) {
        lines.add(index, result);
        machine.add(ports[index], result);
    });
    // Machine output that could not be written makes the command fail even when each reader was
    // written.
    return machine.reportWritten() ? lines.exitCode() : kExitPortFailed;
}

} // namespace vantrel::cli
