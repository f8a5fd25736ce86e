// vantrel-cli flash: the firmware update on every named reader at once, the same
// conversation the window has: open, "RPOG" 0xC0 CR, 15 ms, then the upload. Each reader
// is a job on a few event-loop threads.
#include "cli/commands/commands.h"
#include "cli/options/port_arguments.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/firmware_result.h"
#include "cli/output/job_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/output/progress_board.h"
#include "cli/output/result_lines.h"
#include "cli/output/site_door_record.h"
#include "cli/run/door_jobs.h"
#include "cli/run/interrupt_policy.h"
#include "core/rom_file.h"
#include "link/firmware_image.h"
#include "link/site_file_reader.h"
#include "link/thread_handoff.h"
#include "texts/firmware_texts.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vantrel::cli {

namespace {

// Connects both stages of an interruption to messages on the board. The board is also the context
// object of the connections, so the lambdas run on its thread and the connections end with it.
void sayInterrupts(InterruptPolicy& policy, ProgressBoard& board)
{
    QObject::connect(&policy, &InterruptPolicy::finishing, &board, [&board](int begun) {
        // With no upload begun there is nothing to wait for, and the text about a second Ctrl-C
        // would not apply.
        if (begun == 0) {
            board.say(QStringLiteral("interrupted: no upload had begun, none will"));
            return;
        }
        // The four places follow the count together. For 1 it reads "finishing 1 upload; Ctrl-C
        // again stops it and leaves that reader in its boot-loader"; for 3, "finishing 3 uploads;
        // Ctrl-C again stops them and leaves those readers in their boot-loader".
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
// posted to it from the door's thread.
jobs::BlockProgress progressOn(ProgressBoard& board, int index)
{
    return [&board, index](int done, int blocks) {
        postToThread(&board, [&board, index, done, blocks] {
            if (done == 0)
                board.setBlocks(index, blocks);
            else
                board.blockDone(index, done - 1);
        });
    };
}

// flash --check FILE.ROM: the checks of the upload, on the file alone.
int checkRomFile(const SubcommandParser& sub, const QStringList& files)
{
    // With --check all arguments arrive here unsplit, so a port named before the file makes the
    // count 2 and is refused.
    if (files.size() != 1)
        return sub.usageError(files.isEmpty()
                                  ? QStringLiteral("--check: no ROM file named")
                                  : QStringLiteral("--check takes the ROM file only, no port"));
    const QString& rom = files.front();
    const RomImage image = loadRomFile(rom);
    // The refusal goes to stderr with the usage exit code, the layout to stdout with success, so a
    // script can go by either.
    if (!image.ok()) {
        printLine(stderr, rom + QStringLiteral(": ") + texts::romProblem(image.check.problem));
        return kExitUsage;
    }
    printLine(stdout, rom + QStringLiteral(": ") + texts::romLayout(image.check.layout));
    return exitAfterOutput(kExitSuccess);
}

// Under a site the ROM file may be left out: a last argument that can only name doors (a
// door's name or pattern, @GROUP, !NAME) and is no file is not taken for the ROM file.
bool namesDoors(const QString& argument)
{
    if (argument.startsWith(QLatin1Char('@')) || argument.startsWith(QLatin1Char('!')))
        return true;
    const bool doorLike =
        !argument.isEmpty() && std::all_of(argument.begin(), argument.end(), [](QChar c) {
            return c.isLetterOrNumber() || QStringLiteral("-_*?[]").contains(c);
        });
    return doorLike && !QFileInfo(argument).isFile();
}

// Each door's group's firmware, read with the site: the usage error naming the first door
// (or port) that has none.
std::variant<std::vector<const RomImage*>, QString>
groupImages(const Site& site, const std::vector<const SiteDoor*>& doors, const QStringList& ports,
            std::map<std::string, RomImage>& images)
{
    std::vector<const RomImage*> chosen;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        if (!doors[i])
            return QStringLiteral("%1: no door of the site, so no group's firmware; name FILE.ROM")
                .arg(ports[int(i)]);
        const SiteGroup& group = *site.group(doors[i]->group);
        if (!group.firmware)
            return QStringLiteral("door '%1': its group '%2' names no firmware; name FILE.ROM")
                .arg(q(doors[i]->name), q(group.name));
        auto image = images.find(group.name);
        if (image == images.end())
            image = images
                        .emplace(group.name, RomImage{group.firmware->image,
                                                      planRomImage(group.firmware->image)})
                        .first;
        chosen.push_back(&image->second);
    }
    return chosen;
}

} // namespace

int runFlash(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("flash"),
        QStringLiteral("Loads the firmware in FILE.ROM into the reader on every PORT at once. The "
                       "file is checked once, before any port is touched; --check checks it alone, "
                       "without a reader. Under a site, FILE.ROM may be left out: each DOOR named "
                       "then gets its group's firmware (a door whose group names none is refused "
                       "before anything is sent). Progress goes to stderr: live on a terminal, "
                       "plain lines otherwise."));
    QCommandLineParser& p = sub.parser();
    sub.acceptTlsOptions();
    addPortArguments(p, PortCount::AsManyAsNeeded);
    p.addPositionalArgument(
        QStringLiteral("FILE.ROM"),
        QStringLiteral("The firmware file: the image, then its length in 4 bytes, "
                       "little-endian (the image's size + 4); anything in front of "
                       "the image is not read. Under a site, left out for each door's "
                       "group's firmware."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral(
            "Only check FILE.ROM as the upload would (its length field against the file's size, "
            "an image not empty, at most 16 MiB), print its size and blocks, and exit: 0 when "
            "the upload takes it, 2 when it refuses it. No port is named or opened."));
    p.addOption(check);
    const QCommandLineOption jobsOption =
        doorsInFlightOption(QStringLiteral("readers"), QStringLiteral("Load"));
    p.addOption(jobsOption);
    MachineOutput machine(QStringLiteral("flash"));
    machine.addOptions(p);
    SiteOption siteOption;
    siteOption.addTo(p);
    siteOption.addExcludeTo(p);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (p.isSet(check))
        return checkRomFile(sub, p.positionalArguments());
    QStringList ports = p.positionalArguments();
    const bool groupFirmware =
        !siteOption.fileName(p).isEmpty() && !ports.isEmpty() && namesDoors(ports.last());
    if (ports.size() < 2 && !groupFirmware)
        return sub.usageError(
            ports.isEmpty() ? QStringLiteral("no port and no ROM file named")
                            : QStringLiteral("no port named (the last argument is the ROM file)"));
    const QString rom = groupFirmware ? QString() : ports.takeLast();
    if (const auto failed = siteOption.loadPorts(sub, ports))
        return *failed;
    ports = siteOption.ports();
    if (const auto problem = portArgumentsProblem(ports))
        return sub.usageError(*problem);
    // The firmware, read once: every port sends these bytes, whatever happens to the file
    // meanwhile. Without a ROM file, each door's group's, read with the site.
    RomImage image;
    std::map<std::string, RomImage> groupImageOf;
    std::vector<const RomImage*> imageOf(std::size_t(ports.size()), &image);
    if (groupFirmware) {
        auto chosen = groupImages(*siteOption.site(), siteOption.doors(), ports, groupImageOf);
        if (const auto* refusal = std::get_if<QString>(&chosen))
            return sub.usageError(*refusal);
        imageOf = std::get<std::vector<const RomImage*>>(std::move(chosen));
    } else {
        image = loadRomFile(rom);
        if (!image.ok()) {
            printLine(stderr, rom + QStringLiteral(": ") + texts::romProblem(image.check.problem));
            return kExitUsage;
        }
    }
    const auto inFlight = doorsInFlight(p, jobsOption);
    if (const auto* refusal = std::get_if<QString>(&inFlight))
        return sub.usageError(*refusal);
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);

    // Doors named under a site get their lines, as apply gives them.
    SiteDoorRecord record("flash", siteOption.site(), siteOption.doors(), ports);
    if (!groupFirmware)
        record.setRomSha256(sha256Hex(image.bytes));
    if (const auto refused = record.open(sub, true))
        return *refused;

    const bool live = isTerminal(stderr);
    machine.nameDoors(ports, siteOption.doors());
    ProgressBoard board(siteOption.labels(), live);
    ResultLines lines(siteOption.labels(), machine.json());
    // A closed pipe or a hang-up never leaves a reader in its boot-loader; the first Ctrl-C
    // lets every begun upload end, the second stops them.
    InterruptPolicy policy(int(ports.size()));
    sayInterrupts(policy, board);
    // One reader: open its port, start its boot-loader and upload the image. What the
    // policy said as each ended is the front end's fact.
    std::vector<InterruptAtEnd> interruptAtEnd(std::size_t(ports.size()));
    const DoorJob job = [&imageOf, &board, &policy, &interruptAtEnd,
                         &record](TransportExchange& link,
                                  int index) -> QCoro::Task<jobs::ReaderJobOutcome> {
        PortUnderPolicy work(&policy, index, stopDoorLater(link));
        jobs::ReaderJob plan;
        plan.openPause = kFirmwarePortNamePause;
        plan.readFirst = false;
        plan.firmwareFor = [rom = imageOf[std::size_t(index)]](
                               const std::optional<ReaderSettings>&) { return rom; };
        plan.readAfterFirmware = false;
        plan.mayBegin = [&work] { return work.tryBegin(); };
        plan.writeAhead = record.writeAhead(index);
        plan.blocks = progressOn(board, index);
        jobs::ReaderJobOutcome outcome = co_await jobs::runReaderJob(link, std::move(plan));
        interruptAtEnd[std::size_t(index)] = {work.interrupted(), work.stopped()};
        co_return outcome;
    };
    // A live display owns the terminal until the end: result lines printed meanwhile would
    // be drawn over.
    std::vector<PortResult> results(std::size_t(ports.size()));
    runDoorJobs(ports, std::get<int>(inFlight), job, [&](int index, const DoorEnd& end) {
        PortResult result = flashPortResult(end, interruptAtEnd[std::size_t(index)]);
        // The door's lines come out once its record line is on the disk.
        record.append(index, end.outcome, result, [&, index, result] {
            machine.add(ports[index], result);
            if (live)
                board.portDone(index, result.ok);
            else
                lines.add(index, result);
            results[std::size_t(index)] = result;
        });
    });
    record.finish();
    board.finish();
    if (live) {
        for (int i = 0; i < int(results.size()); ++i)
            lines.add(i, results[std::size_t(i)]);
    }
    return machine.reportWritten() && record.allWritten() ? lines.exitCode() : kExitPortFailed;
}

} // namespace vantrel::cli
