// vantrel-cli read: every setting of one reader, as a table or as one JSON object, and
// optionally as the CFG file the window would save.
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/read_several.h"
#include "cli/reader_session.h"
#include "core/cfg_file.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "link/file_save.h"
#include "link/serial_link.h"


namespace vantrel::cli {

namespace {

// A value for the terminal: control characters the reader holds (an ESC sequence would
// drive the terminal) are shown escaped, as \x1b.
QString text(std::string_view ansi)
{
    // The bytes are decoded before the control test, because in a code page a byte from 0x80 to
    // 0x9F may stand for a printable character, which must not be escaped.
    const QString unicode = QString::fromStdU16String(fromAnsi(ansi));
    QString shown;
    shown.reserve(unicode.size());
    for (const QChar c : unicode) {
        const char16_t u = c.unicode();
        // Covers the controls below 0x20, DEL and the second control block from 0x80 to 0x9F. The
        // number is padded to two digits, so CR shows as \x0d. A backslash passes unchanged, so an
        // escape stored as typed, such as \r, shows as typed.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Serves the single read below and is also handed to readSeveralPorts as the printer of a reader's
// table, so it must depend on nothing but the settings given.
void printTable(const ReaderSettings& s)
{
    // Names are padded to 22 columns and not cut: "Compatibility mode" has 18 characters and gets
    // 4 blanks. A name of 22 or more would run straight into its value.
    const auto row = [](const QString& name, const QString& value) {
        printLine(stdout, name.leftJustified(22) + value);
    };
    row(QStringLiteral("Version"), text(s.version));
    // A count the reader reports that names no type on offer is shown as it is, marked.
    row(QStringLiteral("Wiegand"),
        QString::number(s.wiegandBits) +
            (WiegandIndexOf(s.wiegandBits) ? QString() : QStringLiteral(" (not a type this tool offers)")));
    row(QStringLiteral("Compatibility mode"), s.compatibility ? QStringLiteral("on") : QStringLiteral("off"));
    row(QStringLiteral("Byte order"), text(s.byteOrder));
    row(QStringLiteral("No card"), text(s.noCard));
    // Captions, formats and arguments are parallel arrays: entry k of each belongs to the same
    // family.
    for (int k = 0; k < kFamilyCount; ++k) {
        const QString family = QString::fromLatin1(kFamilyCaptions[k].data(), qsizetype(kFamilyCaptions[k].size()));
        row(QStringLiteral("Format ") + family, text(s.table.formats[k]));
        row(QStringLiteral("Arguments ") + family, text(s.table.arguments[k]));
    }
}

} // namespace

// Refuses bad option combinations first, then either hands several ports to readSeveralPorts or
// reads one port here, prints the settings in one form and saves the CFG file last.
int runRead(const QStringList& arguments)
{
    SubcommandParser sub(QStringLiteral("read"),
                         QStringLiteral("Reads every setting of the reader on PORT and prints them as a "
                                        "table, or with --json as one JSON object (UTF-8) on stdout. Several "
                                        "ports are read at once: a table per port, or with --json one "
                                        "object per port per line."));
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    const QCommandLineOption cfg(QStringLiteral("cfg"),
                                 QStringLiteral("Also save the settings as a CFG file; - prints the CFG "
                                                "file alone on stdout. Only a regular file is replaced."),
                                 QStringLiteral("FILE"));
    p.addOption(json);
    p.addOption(cfg);
    p.addPositionalArgument(QStringLiteral("PORT"),
                            QStringLiteral("The reader's serial port, or tcp://HOST:PORT or rfc2217://HOST:PORT "
                                           "for one behind a device server; several may be named."),
                            QStringLiteral("PORT [PORT ...]"));
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    const QStringList ports = p.positionalArguments();
    if (ports.isEmpty())
        return sub.usageError(QStringLiteral("no port named"));
    // Several ports leave through this branch whole, with their own name checks. One CFG file
    // holds one reader's settings, so --cfg is refused here rather than overwritten port after
    // port.
    if (ports.size() > 1) {
        if (p.isSet(cfg))
            return sub.usageError(QStringLiteral("--cfg takes one port"));
        if (const auto malformed = malformedNetworkPortName(ports))
            return sub.usageError(*malformed);
        if (const auto twice = portNamedTwice(ports))
            return sub.usageError(*twice + QStringLiteral(": port named twice"));
        return readSeveralPorts(ports, p.isSet(json), printTable);
    }
    const QString port = ports.front();
    if (const auto problem = portArgumentProblem(ports))
        return sub.usageError(*problem);
    if (p.isSet(cfg) && p.value(cfg).isEmpty())
        return sub.usageError(QStringLiteral("--cfg needs a file name"));
    // A file name of "-" means stdout, which can carry either the CFG bytes or the JSON object;
    // asking for both is refused before the port is opened.
    const bool cfgToStdout = p.isSet(cfg) && p.value(cfg) == QLatin1String("-");
    if (cfgToStdout && p.isSet(json))
        return sub.usageError(QStringLiteral("--cfg - and --json both want stdout; give --cfg a file name"));

    SerialLink link;
    std::optional<ReaderSettings> settings;
    QString failure;
    {
        // The session works on the link, so it lives in a block of its own and is gone before the
        // link is closed. Its failure text is copied out while it still exists.
        ReaderSession session(link, port);
        if (session.open())
            settings = session.read();
        failure = session.failure();
    }
    // The port is released before anything is printed or saved, so a slow pipe or disk does not
    // keep it occupied.
    link.close();
    // One test covers both a port that did not open and a reading that failed, since settings
    // stays empty in either case.
    if (!settings) {
        printLine(stderr, port + QStringLiteral(": ") + failure);
        return kExitPortFailed;
    }

    // The same bytes the window saves, through the same codec.
    const std::string cfgBytes = encodeCfg(ToCfgSettings(*settings));
    if (cfgToStdout) {
        printBytes(QByteArray::fromStdString(cfgBytes));
    } else if (p.isSet(json)) {
        const std::string line = ToJson(*settings).dump();
        printLine(stdout, QString::fromUtf8(line.data(), qsizetype(line.size())));
    } else {
        printTable(*settings);
    }
    // Saving comes after printing, so when the file cannot be written the settings are still on
    // stdout, and stderr and the exit code report the failure.
    if (p.isSet(cfg) && !cfgToStdout) {
        const FileSave saved = saveFileReplacing(p.value(cfg), cfgBytes);
        // Tested ahead of the general failure because here the reason says what the target is, and
        // the message is built around that.
        if (saved.result == FileSave::Result::NotAFile) {
            printLine(stderr, p.value(cfg) + QStringLiteral(": not saved: it is %1, not a regular file").arg(saved.reason));
            return exitAfterOutput(kExitPortFailed);
        }
        if (!saved.ok()) {
            printLine(stderr, p.value(cfg) + QStringLiteral(": cannot write the CFG file: ") + saved.reason);
            return exitAfterOutput(kExitPortFailed);
        }
    }
    return exitAfterOutput(kExitSuccess);
}

} // namespace vantrel::cli
