// vantrel-cli: sets up many Vantrel readers at once from a shell, over the same
// conversations as the configurator's window.
#include "cli/commands/commands.h"
#include "cli/output/exit_codes.h"
#include "cli/output/lines.h"
#include "cli/run/process_setup.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>

namespace {

// Prepares the process, answers the help and version options itself, and otherwise looks up the
// first argument in a table of commands and runs the match with the remaining arguments. What the
// command returns becomes the exit code, passed through exitAfterOutput unless the command changes
// readers.
const char kUsage[] =
    "Usage: vantrel-cli COMMAND [options]\n"
    "Sets up Vantrel card readers over their serial ports, many at once.\n"
    "\n"
    "Commands:\n"
    "  ports    list the serial ports\n"
    "  read     read every setting of readers (table, --json, --cfg FILE)\n"
    "  write    write settings to readers and store them (--settings, --verify, ...)\n"
    "  flash    load firmware into readers\n"
    "  monitor  show what a reader sends, until Ctrl-C\n"
    "  preview  the text a reader would send for test bytes\n"
    "  station  set up every reader plugged in (a provisioning bench)\n"
    "  audit    compare readers with a settings file, or a site's doors with their groups\n"
    "  apply    bring a site's doors to what the site file says (--dry-run: only say what)\n"
    "  doors    list a site's doors, groups and ports\n"
    "  report   the hand-over report of a site (--html, --csv)\n"
    "\n"
    "'vantrel-cli COMMAND --help' describes a command and its options.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text\n"
    "  -v, --version  show the version\n"
    "\n";

} // namespace

int main(int argc, char** argv)
{
    // Created first because arguments() below needs the application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    using namespace vantrel::cli;
    // A closed pipe is a failed write to deal with, never the end of the program.
    ignoreClosedPipes();
    // Process-wide settings, made before any command runs and can open ports or start threads.
    raiseOpenFilesLimit();
    growThreadHeapsInLargeSteps();

    const QStringList args = QCoreApplication::arguments();
    // args[0] is the program, so a bare call has size 1 and leaves this empty, which ends at "no
    // command given" below.
    const QString first = args.size() > 1 ? args[1] : QString();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        // The QByteArray comes first so that + joins text; two plain character arrays cannot be
        // added.
        printBytes(QByteArray(kUsage) + kExitCodesHelp + kProgramExitCodesNote);
        return exitAfterOutput(kExitSuccess);
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        printLine(stdout, QStringLiteral("vantrel-cli " VANTREL_VERSION));
        return exitAfterOutput(kExitSuccess);
    }

    // Every command shares one signature, so a new one needs a row here and a line in kUsage,
    // which is not built from this table.
    const std::map<QString, int (*)(const QStringList&)> commands = {
        {QStringLiteral("ports"), runPorts},     {QStringLiteral("read"), runRead},
        {QStringLiteral("write"), runWrite},     {QStringLiteral("flash"), runFlash},
        {QStringLiteral("monitor"), runMonitor}, {QStringLiteral("preview"), runPreview},
        {QStringLiteral("station"), runStation}, {QStringLiteral("audit"), runAudit},
        {QStringLiteral("apply"), runApply},     {QStringLiteral("doors"), runDoors},
        {QStringLiteral("report"), runReport},
    };
    // The match is exact and looks at the first argument only: "Write" is unknown, and so is
    // "--json" in "vantrel-cli --json read".
    const auto command = commands.find(first);
    if (command == commands.end()) {
        if (first.isEmpty())
            printLine(stderr, QStringLiteral("vantrel-cli: no command given"));
        else
            printLine(stderr, QStringLiteral("vantrel-cli: unknown command '%1'").arg(first));
        printLine(stderr, QStringLiteral("Try 'vantrel-cli --help'."));
        return kExitUsage;
    }
    // The subcommand's parser sees its own options only, under the program's name.
    QStringList rest = args.mid(2);
    // QCommandLineParser skips the first element as the program's name. "vantrel-cli write
    // --verify PORT" becomes "vantrel-cli --verify PORT"; without this line --verify would be
    // lost.
    rest.prepend(args[0]);
    const int code = command->second(rest);
    // write, flash and apply answer for their ports: a line nobody could read changes nothing.
    if (first == QLatin1String("write") || first == QLatin1String("flash") ||
        first == QLatin1String("apply"))
        return code;
    // For the other commands the output is the result, so the code goes through exitAfterOutput.
    return exitAfterOutput(code);
}
