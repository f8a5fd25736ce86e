// vantrel-cli flash: the firmware update on every named reader at once, the same
// conversation the window has: open, "RPOG" 0xC0 CR, 15 ms, then the upload.
#include "cli/commands/commands.h"
#include "cli/options/port_arguments.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/firmware_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/output/progress_board.h"
#include "cli/output/result_lines.h"
#include "cli/run/interrupt_policy.h"
#include "cli/run/port_jobs.h"
#include "cli/run/reader_session.h"
#include "core/rom_file.h"
#include "link/firmware_upload.h"
#include "link/port_open_failure.h"
#include "link/serial_link.h"
#include "texts/firmware_texts.h"
#include "texts/port_texts.h"

#include <QMetaObject>

#include <algorithm>

namespace vantrel::cli {

namespace {

PortResult resultOf(const UploadOutcome& outcome, int blocks)
{
    return {outcome.result == kUploadDone, texts::uploadFailure(outcome, blocks)};
}

void sayInterrupts(InterruptPolicy& policy, ProgressBoard& board)
{
    QObject::connect(&policy, &InterruptPolicy::finishing, &board, [&board](int begun) {
        if (begun == 0) {
            board.say(QStringLiteral("interrupted: no upload had begun, none will"));
            return;
        }
        board.say(
            QStringLiteral("finishing %1; Ctrl-C again stops %2 and leaves %3 in %4 boot-loader")
                .arg(begun == 1 ? QStringLiteral("1 upload")
                                : QStringLiteral("%1 uploads").arg(begun),
                     begun == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                     begun == 1 ? QStringLiteral("that reader") : QStringLiteral("those readers"),
                     begun == 1 ? QStringLiteral("its") : QStringLiteral("their")));
    });
    QObject::connect(&policy, &InterruptPolicy::stopping, &board,
                     [&board] { board.say(QStringLiteral("stopping every upload now")); });
}

// The upload's progress on the board, which lives on the main thread: every update is
// posted to it.
UploadProgress progressOn(ProgressBoard& board, int index, int blocks)
{
    UploadProgress progress;
    progress.setMaximum = [&board, index, blocks](int) {
        QMetaObject::invokeMethod(
            &board, [&board, index, blocks] { board.setBlocks(index, blocks); },
            Qt::QueuedConnection);
    };
    progress.setPosition = [&board, index](int block) {
        QMetaObject::invokeMethod(
            &board, [&board, index, block] { board.blockDone(index, block); },
            Qt::QueuedConnection);
    };
    return progress;
}

// The same firmware for every reader, read once: every port sends these bytes, whatever
// happens to the file meanwhile.
struct Firmware
{
    RomImage image;
    int blocks = 0; // the frames sent, as flash --check counts them: a closing short one too
};

// One reader: open its port, start its boot-loader and upload the image.
PortResult flashReader(SerialLink& link, const QString& port, PortUnderPolicy& work,
                       const Firmware& firmware, const UploadProgress& progress)
{
    PortResult notStarted{false, QStringLiteral("not started (interrupted); the reader runs its "
                                                "firmware as before")};
    if (!link.openNamedPort(port, kFirmwarePortNamePause))
        return work.interrupted() ? notStarted
                                  : PortResult{false, texts::openFailure(link.openFailure())};
    if (!work.tryBegin())
        return notStarted;
    startBootLoader(link);
    const UploadOutcome outcome = uploadFirmware(link, firmware.image, progress);
    if (outcome.result != kUploadDone && work.stopped()) {
        PortResult stopped{false, {}};
        stopped.facts.blocks = firmware.blocks;
        if (outcome.failedBlock < 0) {
            stopped.text =
                QStringLiteral("stopped (interrupted) before the first block; the reader "
                               "may wait in its boot-loader for a new upload");
            return stopped;
        }
        stopped.facts.block = std::min(outcome.failedBlock + 1, firmware.blocks);
        stopped.text =
            QStringLiteral("stopped (interrupted) at %1; the reader waits in its boot-loader for "
                           "a new upload")
                .arg(texts::blockOf(outcome.failedBlock, firmware.blocks));
        return stopped;
    }
    // A telnet server found behind a raw name during the upload: refused as at the open.
    if (outcome.result != kUploadDone && !link.isOpen() &&
        link.openFailure().cause == PortOpenFailure::Cause::TelnetOnRawPort)
        return {false, texts::openFailure(link.openFailure())};
    PortResult result = resultOf(outcome, firmware.blocks);
    addUploadFacts(result.facts, outcome, firmware.blocks);
    if (outcome.result == kUploadPortNotOpened)
        result.text +=
            QStringLiteral(" (") + texts::openFailure(link.openFailure()) + QLatin1Char(')');
    return result;
}

// flash --check FILE.ROM: the checks of the upload, on the file alone.
int checkRomFile(const SubcommandParser& sub, const QStringList& files)
{
    if (files.size() != 1)
        return sub.usageError(files.isEmpty()
                                  ? QStringLiteral("--check: no ROM file named")
                                  : QStringLiteral("--check takes the ROM file only, no port"));
    const QString& rom = files.front();
    const RomImage image = loadRomFile(rom);
    if (!image.ok()) {
        printLine(stderr, rom + QStringLiteral(": ") + texts::romProblem(image.check.problem));
        return kExitUsage;
    }
    printLine(stdout, rom + QStringLiteral(": ") + texts::romLayout(image.check.layout));
    return exitAfterOutput(kExitSuccess);
}

} // namespace

int runFlash(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("flash"),
        QStringLiteral("Loads the firmware in FILE.ROM into the reader on every PORT at once. The "
                       "file is checked once, before any port is touched; --check checks it alone, "
                       "without a reader. Progress goes to stderr: live on a terminal, plain lines "
                       "otherwise."));
    QCommandLineParser& p = sub.parser();
    sub.acceptTlsOptions();
    addPortArguments(p, PortCount::AsManyAsNeeded);
    p.addPositionalArgument(
        QStringLiteral("FILE.ROM"),
        QStringLiteral("The firmware file: the image, then its length in 4 bytes, "
                       "little-endian (the image's size + 4); anything in front of "
                       "the image is not read."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral(
            "Only check FILE.ROM as the upload would (its length field against the file's size, "
            "an image not empty, at most 16 MiB), print its size and blocks, and exit: 0 when "
            "the upload takes it, 2 when it refuses it. No port is named or opened."));
    p.addOption(check);
    MachineOutput machine(QStringLiteral("flash"));
    machine.addOptions(p);
    SiteOption siteOption;
    siteOption.addTo(p);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (p.isSet(check))
        return checkRomFile(sub, p.positionalArguments());
    QStringList ports = p.positionalArguments();
    if (ports.size() < 2)
        return sub.usageError(
            ports.isEmpty() ? QStringLiteral("no port and no ROM file named")
                            : QStringLiteral("no port named (the last argument is the ROM file)"));
    const QString rom = ports.takeLast();
    if (const auto failed = siteOption.loadPorts(sub, ports))
        return *failed;
    ports = siteOption.ports();
    if (const auto problem = portArgumentsProblem(ports))
        return sub.usageError(*problem);
    Firmware firmware{loadRomFile(rom)};
    if (!firmware.image.ok()) {
        printLine(stderr,
                  rom + QStringLiteral(": ") + texts::romProblem(firmware.image.check.problem));
        return kExitUsage;
    }
    firmware.blocks = int(firmware.image.check.layout.blockCount());
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);

    const bool live = isTerminal(stderr);
    machine.nameDoors(ports, siteOption.doors());
    ProgressBoard board(siteOption.labels(), live);
    ResultLines lines(siteOption.labels(), machine.json());
    // A closed pipe or a hang-up never leaves a reader in its boot-loader; the first Ctrl-C
    // lets every begun upload end, the second stops them.
    InterruptPolicy policy(int(ports.size()));
    sayInterrupts(policy, board);
    const auto job = [&firmware, &board, &policy](SerialLink& link, const QString& port,
                                                  int index) {
        PortUnderPolicy work(&policy, index, abortLinkLater(link));
        return flashReader(link, port, work, firmware, progressOn(board, index, firmware.blocks));
    };
    // A live display owns the terminal until the end: result lines printed meanwhile would
    // be drawn over.
    const auto results = runOnEveryPort(ports, job, [&](int index, const PortResult& result) {
        machine.add(ports[index], result);
        if (live)
            board.portDone(index, result.ok);
        else
            lines.add(index, result);
    });
    board.finish();
    if (live) {
        for (int i = 0; i < int(results.size()); ++i)
            lines.add(i, results[std::size_t(i)]);
    }
    return machine.reportWritten() ? lines.exitCode() : kExitPortFailed;
}

} // namespace vantrel::cli
