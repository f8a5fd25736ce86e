// vantrel-cli read: every setting of one reader, as a table or as one JSON object, and
// optionally as the CFG file the window would save.
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/read_several.h"
#include "cli/reader_session.h"
#include "core/cfg_file.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "link/serial_link.h"

#include <QSaveFile>

namespace vantrel::cli {

namespace {

QString text(std::string_view ansi)
{
    const std::u16string unicode = fromAnsi(ansi);
    return QString::fromStdU16String(unicode);
}

void printTable(const ReaderSettings& s)
{
    const auto row = [](const QString& name, const QString& value) {
        printLine(stdout, name.leftJustified(22) + value);
    };
    row(QStringLiteral("Version"), text(s.version));
    const bool listed = s.wiegandIndex >= 0 && s.wiegandIndex < int(WiegandBitCounts.size());
    row(QStringLiteral("Wiegand"),
        listed ? QString::number(WiegandBitCounts[std::size_t(s.wiegandIndex)]) : QStringLiteral("?"));
    row(QStringLiteral("Compatibility mode"), s.compatibility ? QStringLiteral("on") : QStringLiteral("off"));
    row(QStringLiteral("Byte order"), text(s.byteOrder));
    row(QStringLiteral("No card"), text(s.noCard));
    for (int k = 0; k < kFamilyCount; ++k) {
        const QString family = QString::fromLatin1(kFamilyCaptions[k].data(), qsizetype(kFamilyCaptions[k].size()));
        row(QStringLiteral("Format ") + family, text(s.table.formats[k]));
        row(QStringLiteral("Arguments ") + family, text(s.table.arguments[k]));
    }
}

// The same bytes the window saves, through the same codec; written beside the old file
// and renamed over it, so a failed write never leaves half a file.
bool saveCfg(const QString& fileName, const ReaderSettings& settings, QString* why)
{
    const std::string bytes = encodeCfg(ToCfgSettings(settings));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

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
                                 QStringLiteral("Also save the settings as a CFG file."),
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
    if (ports.size() > 1) {
        if (p.isSet(cfg))
            return sub.usageError(QStringLiteral("--cfg takes one port"));
        if (const auto twice = portNamedTwice(ports))
            return sub.usageError(*twice + QStringLiteral(": port named twice"));
        return readSeveralPorts(ports, p.isSet(json), printTable);
    }
    const QString port = ports.front();
    if (p.isSet(cfg) && p.value(cfg).isEmpty())
        return sub.usageError(QStringLiteral("--cfg needs a file name"));

    SerialLink link;
    std::optional<ReaderSettings> settings;
    QString failure;
    {
        ReaderSession session(link, port);
        if (session.open())
            settings = session.read();
        failure = session.failure();
    }
    link.close();
    if (!settings) {
        printLine(stderr, port + QStringLiteral(": ") + failure);
        return kExitPortFailed;
    }

    if (p.isSet(json)) {
        const std::string line = ToJson(*settings).dump();
        printLine(stdout, QString::fromUtf8(line.data(), qsizetype(line.size())));
    } else {
        printTable(*settings);
    }
    if (p.isSet(cfg)) {
        QString why;
        if (!saveCfg(p.value(cfg), *settings, &why)) {
            printLine(stderr, p.value(cfg) + QStringLiteral(": cannot write the CFG file: ") + why);
            return kExitPortFailed;
        }
    }
    return kExitSuccess;
}

} // namespace vantrel::cli
