// vantrel-cli read: every setting of the named readers, read at once as jobs on a few
// event-loop threads. One reader: a table, one JSON object, and optionally the CFG file
// the window would save. Several: a table per port under its name, or one JSON line per
// port.
#include "cli/commands/commands.h"
#include "cli/options/port_arguments.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/job_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/run/door_jobs.h"
#include "core/cfg_file.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "link/file_save.h"
#include "texts/terminal_escaping.h"

#include <optional>
#include <vector>

namespace vantrel::cli {

namespace {

// A value for the terminal: control characters the reader holds (an ESC sequence would
// drive the terminal) are shown escaped, as \x1b.
QString text(std::string_view ansi)
{
    return texts::escapedForTerminal(QString::fromStdU16String(fromAnsi(ansi)));
}

void printTable(const ReaderSettings& s)
{
    const auto row = [](const QString& name, const QString& value) {
        printLine(stdout, name.leftJustified(22) + value);
    };
    row(QStringLiteral("Version"), text(s.version));
    // A count the reader reports that names no type on offer is shown as it is, marked.
    row(QStringLiteral("Wiegand"),
        QString::number(s.wiegandBits) + (WiegandIndexOf(s.wiegandBits)
                                              ? QString()
                                              : QStringLiteral(" (not a type this tool offers)")));
    row(QStringLiteral("Compatibility mode"),
        s.compatibility ? QStringLiteral("on") : QStringLiteral("off"));
    row(QStringLiteral("Byte order"), text(s.byteOrder));
    row(QStringLiteral("No card"), text(s.noCard));
    for (int k = 0; k < kFamilyCount; ++k) {
        const QString family =
            QString::fromLatin1(kFamilyCaptions[k].data(), qsizetype(kFamilyCaptions[k].size()));
        row(QStringLiteral("Format ") + family, text(s.table.formats[k]));
        row(QStringLiteral("Arguments ") + family, text(s.table.arguments[k]));
    }
}

struct ReadOptions
{
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print one JSON object.")};
    QCommandLineOption cfg{QStringLiteral("cfg"),
                           QStringLiteral("Also save the settings as a CFG file; - prints the CFG "
                                          "file alone on stdout. Only a regular file is replaced."),
                           QStringLiteral("FILE")};
    QCommandLineOption jobs =
        doorsInFlightOption(QStringLiteral("readers"), QStringLiteral("Read"));
};

// Every port read at once; `finished` is told of each as it ends, with what it holds.
using ReadFinished =
    std::function<void(int index, const PortResult&, const std::optional<ReaderSettings>&)>;

void readEveryReader(const QStringList& ports, int inFlight, const ReadFinished& finished)
{
    // A read is the job's first two steps alone: open, "ZGET\r".
    const auto plan = [](int) { return jobs::ReaderJob{}; };
    runDoorJobs(ports, inFlight, plan, [&](int index, const DoorEnd& end) {
        finished(index, readPortResult(end), end.outcome.read);
    });
}

// Several readers: with --json one line per port as each is done, else a table per port
// in the order the ports were named, each once the ports before it are in.
int readSeveral(const QStringList& ports, int inFlight, bool json, const SiteOption& site)
{
    const QStringList& labels = site.labels();
    bool allOk = true;
    int printed = 0;
    std::vector<std::optional<std::pair<PortResult, std::optional<ReaderSettings>>>> done(
        std::size_t(ports.size()));
    readEveryReader(
        ports, inFlight,
        [&](int index, const PortResult& result, const std::optional<ReaderSettings>& held) {
            allOk = allOk && result.ok;
            if (json) {
                const SiteDoor* door = site.doors()[std::size_t(index)];
                printJsonLine(portJson(ports[index], result,
                                       door ? QString::fromStdString(door->name) : QString()));
                if (!result.ok)
                    printLine(stderr, labels[index] + QStringLiteral(": ") + result.text);
                return;
            }
            done[std::size_t(index)].emplace(result, held);
            for (; printed < int(done.size()) && done[std::size_t(printed)]; ++printed) {
                const auto& [r, settings] = *done[std::size_t(printed)];
                if (r.ok) {
                    printLine(stdout, labels[printed] + QLatin1Char(':'));
                    printTable(*settings);
                } else {
                    printLine(stderr, labels[printed] + QStringLiteral(": ") + r.text);
                }
            }
        });
    return allOk ? kExitSuccess : kExitPortFailed;
}

// One reader: its table or JSON object, and the CFG file when asked for.
int readOne(const QString& port, const QString& label, bool json, const std::optional<QString>& cfg)
{
    std::optional<ReaderSettings> settings;
    QString failure;
    readEveryReader({port}, 1,
                    [&](int, const PortResult& result, const std::optional<ReaderSettings>& held) {
                        settings = held;
                        failure = result.text;
                    });
    if (!settings) {
        printLine(stderr, label + QStringLiteral(": ") + failure);
        return kExitPortFailed;
    }
    // The same bytes the window saves, through the same codec.
    const std::string cfgBytes = encodeCfg(ToCfgSettings(*settings));
    const bool cfgToStdout = cfg == QLatin1String("-");
    if (cfgToStdout)
        printBytes(QByteArray::fromStdString(cfgBytes));
    else if (json)
        printLine(stdout, QString::fromStdString(ToJson(*settings).dump()));
    else
        printTable(*settings);
    if (cfg && !cfgToStdout) {
        const FileSave saved = saveFileReplacing(*cfg, cfgBytes);
        if (saved.result == FileSave::Result::NotAFile) {
            printLine(
                stderr,
                *cfg +
                    QStringLiteral(": not saved: it is %1, not a regular file").arg(saved.reason));
            return exitAfterOutput(kExitPortFailed);
        }
        if (!saved.ok()) {
            printLine(stderr,
                      *cfg + QStringLiteral(": cannot write the CFG file: ") + saved.reason);
            return exitAfterOutput(kExitPortFailed);
        }
    }
    return exitAfterOutput(kExitSuccess);
}

} // namespace

int runRead(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("read"),
        QStringLiteral("Reads every setting of the reader on PORT and prints them as a "
                       "table, or with --json as one JSON object (UTF-8) on stdout. Several "
                       "ports are read at once: a table per port, or with --json one "
                       "object per port per line."));
    QCommandLineParser& p = sub.parser();
    sub.acceptTlsOptions();
    const ReadOptions o;
    p.addOptions({o.json, o.cfg, o.jobs});
    SiteOption siteOption;
    siteOption.addTo(p);
    siteOption.addExcludeTo(p);
    addPortArguments(p, PortCount::Several);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (const auto failed = siteOption.loadPorts(sub, p.positionalArguments()))
        return *failed;
    const QStringList ports = siteOption.ports();
    if (ports.size() > 1 && p.isSet(o.cfg))
        return sub.usageError(QStringLiteral("--cfg takes one port"));
    if (const auto problem = portArgumentsProblem(ports))
        return sub.usageError(*problem);
    const auto jobsGiven = doorsInFlight(p, o.jobs);
    if (const auto* refusal = std::get_if<QString>(&jobsGiven))
        return sub.usageError(*refusal);
    const int inFlight = std::get<int>(jobsGiven);
    if (ports.size() > 1)
        return readSeveral(ports, inFlight, p.isSet(o.json), siteOption);
    if (p.isSet(o.cfg) && p.value(o.cfg).isEmpty())
        return sub.usageError(QStringLiteral("--cfg needs a file name"));
    if (p.value(o.cfg) == QLatin1String("-") && p.isSet(o.json))
        return sub.usageError(
            QStringLiteral("--cfg - and --json both want stdout; give --cfg a file name"));
    return readOne(ports.front(), siteOption.labels().front(), p.isSet(o.json),
                   p.isSet(o.cfg) ? std::optional(p.value(o.cfg)) : std::nullopt);
}

} // namespace vantrel::cli
