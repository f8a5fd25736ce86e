// vantrel-cli station: a provisioning bench. Watches for serial ports that appear (an
// adapter plugged into the hub) and sets up each reader as its port appears, every reader
// a job on the station's one event loop: the firmware first when a ROM is given, then the settings
// written, stored and verified. One line per reader with a running count; Ctrl-C or --expect N ends
// with a summary.
#include "cli/commands/commands.h"
#include "cli/options/settings_input.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/output/setup_result.h"
#include "cli/output/station_board.h"
#include "cli/run/door_jobs.h"
#include "cli/run/interrupt_policy.h"
#include "cli/station/port_identity.h"
#include "cli/station/port_watcher.h"
#include "cli/station/reader_setup.h"
#include "jobs/reader_job.h"
#include "link/firmware_image.h"
#include "link/port_open_failure.h"
#include "link/transport_exchange.h"
#include "texts/firmware_texts.h"
#include "texts/port_texts.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace vantrel::cli {

namespace {

#ifdef _WIN32
const QStringList kDefaultFolders;
#else
const QStringList kDefaultFolders{QStringLiteral("/dev/serial/by-id")};
#endif

class Station : public QObject
{
public:
    Station(const QStringList& folders, SetupPlan plan, int expected, MachineOutput& machine)
        : watcher_(folders), plan_(std::move(plan)), expected_(expected), machine_(machine)
    {
        connect(&watcher_, &PortWatcher::appeared, this, &Station::portAppeared);
        connect(&watcher_, &PortWatcher::disappeared, this, &Station::portDisappeared);
        // Every reader in progress is a port of the policy, begun from its start: the first
        // Ctrl-C lets it finish, the second stops it. The station keeps its own account of
        // which readers those are.
        connect(&interrupts_, &InterruptPolicy::finishing, this,
                [this](int) { finishBegunWork(); });
        connect(&interrupts_, &InterruptPolicy::stopping, this, &Station::stopEveryReader);
    }

    int run(bool includePresent, const QStringList& folders)
    {
        watcher_.start(includePresent);
        QStringList watched;
        for (const QString& folder : folders)
            watched << folder;
        QString what = watched.isEmpty() ? QStringLiteral("the port list")
                                         : watched.join(QStringLiteral(", "));
        const QStringList missing = watcher_.missingFolders();
        if (!missing.isEmpty())
            what += QStringLiteral(" (%1 does not exist yet: waiting for it)")
                        .arg(missing.join(QStringLiteral(", ")));
        const QString until =
            expected_ > 0 ? QStringLiteral("until %1 readers are done or Ctrl-C").arg(expected_)
                          : QStringLiteral("until Ctrl-C");
        board_.print(stderr, QStringLiteral("Watching %1 for readers, %2.").arg(what, until));
        if (running_.empty() && ending_)
            finishIfIdle();
        else
            loop_.exec();
        return exitCode_;
    }

private:
    struct Reader
    {
        int policyPort = -1;
        // Made on this thread, whose event loop carries every reader's job.
        std::unique_ptr<TransportExchange> link;
        bool gone = false;  // the watcher saw its port go
        bool again = false; // the port went and came back while the work still ran
    };
    // How a reader's work ended.
    struct Ended
    {
        PortResult result;
        // The port opened: from then on it is a reader. Before that, a port that went away
        // was never one (its name was removed as the station looked).
        bool opened = false;
        bool unplugged = false; // the work ended because the port went away
        PortIdentity identity;
    };
    struct Done
    {
        QString port;
        PortResult result;
    };

    void portAppeared(const QString& port)
    {
        if (ending_)
            return;
        if (const auto it = running_.find(port); it != running_.end()) {
            it->second.again = true;
            return;
        }
        // A name that is gone by now (removed as the folder was looked at) is no reader.
        if (watcher_.isPresent(port))
            startReader(port);
    }

    void portDisappeared(const QString& port)
    {
        if (const auto it = running_.find(port); it != running_.end()) {
            it->second.again = false;
            it->second.gone = true;
            interrupts_.stopPort(it->second.policyPort);
        }
    }

    bool isGone(const QString& port) const
    {
        const auto it = running_.find(port);
        return it != running_.end() && it->second.gone;
    }

    void startReader(const QString& port)
    {
        Reader& reader = running_[port];
        reader.policyPort = interrupts_.addPort();
        interrupts_.tryBegin(reader.policyPort);
        board_.print(stderr, shortName(port) + QStringLiteral(": plugged in, setting up"));
        // The reader's port cannot open without descriptors to spare.
        if (const auto shortage = descriptorsShort(kDoorHeadroom)) {
            interrupts_.end(reader.policyPort);
            // The port is there: a reader that failed.
            Ended ended{{false, texts::openFailure(*shortage)}, true, false, {}};
            QMetaObject::invokeMethod(
                this, [this, port, ended] { readerDone(port, ended); }, Qt::QueuedConnection);
            return;
        }
        reader.link = std::make_unique<TransportExchange>(port);
        QCoro::connect(setUp(port, reader.link.get(), reader.policyPort), this,
                       [this, port](const Ended& ended) {
                           // Told once the job has left every call the link made.
                           QMetaObject::invokeMethod(
                               this, [this, port, ended] { readerDone(port, ended); },
                               Qt::QueuedConnection);
                       });
    }

    // One reader's work, on the station's event loop beside every other reader's: what the
    // system knows of the adapter (asked elsewhere while it is plugged in: asking takes a
    // moment per port, which sixteen readers plugged at once must not wait for one after
    // another), then the setup job under the station's interrupt policy.
    QCoro::Task<Ended> setUp(QString port, TransportExchange* link, int policyPort)
    {
        Ended ended;
        if (machine_.reporting())
            ended.identity = co_await QtConcurrent::run(identifyPort, port);
        QElapsedTimer clock;
        clock.start();
        PortUnderPolicy work(&interrupts_, policyPort, stopDoorLater(*link));
        if (work.stopped()) {
            ended.result = setupStoppedBeforeItBegan();
            co_return ended;
        }
        // A port gone before its stop was known to the policy ends its first wait.
        if (isGone(port))
            link->stop();
        SetupProgress progress;
        progress.stage = [this, port](SetupStage stage) { board_.stage(port, stage); };
        progress.blocks = [this, port](int done, int blocks) { board_.blocks(port, done, blocks); };
        const auto mayBegin = [this, port, link, &work] {
            return !work.stopped() && !isGone(port) && link->isOpen();
        };
        const jobs::ReaderJobOutcome outcome =
            co_await jobs::runReaderJob(*link, readerSetupJob(plan_, mayBegin, progress));
        const SetupResult said = setupResult(outcome, {work.stopped(), isGone(port)});
        ended.result = said.result;
        ended.result.facts.durationMs = clock.elapsed();
        ended.opened = outcome.ok() || outcome.failure.step != jobs::JobStep::Open;
        ended.unplugged = said.unplugged;
        co_return ended;
    }

    void readerDone(const QString& port, const Ended& ended)
    {
        const auto it = running_.find(port);
        if (it == running_.end())
            return;
        // The job has ended and left every call its link made: the link goes with it.
        const Reader reader = std::move(it->second);
        running_.erase(it);
        if (reader.link)
            reader.link->close();
        const PortResult& result = ended.result;
        const bool restart = reader.again && !ending_ && watcher_.isPresent(port);
        // Unplugged: whatever the folder shows of it next is a reader plugged in, even when
        // the watcher has not seen its name go (the link made anew before it looked).
        if (ended.unplugged && !restart)
            watcher_.forget(port);

        // A port that went before it could be opened was never a reader: its name went
        // as the station looked (links removed from the folder). Nothing was sent to it.
        const bool stopped = interrupts_.stage() == InterruptPolicy::Stage::Stopping;
        if (!ended.opened && !stopped && (reader.gone || !watcher_.isPresent(port))) {
            board_.finished(port);
            board_.print(stderr,
                         shortName(port) +
                             QStringLiteral(": gone before its port was opened; not counted"));
            if (restart)
                startReader(port);
            finishIfIdle();
            return;
        }

        // A reader set up again after a failure counts once, by its last result; after a
        // success the same port name is the next reader on the same adapter.
        const auto last = lastDone_.find(port);
        if (last != lastDone_.end() && !done_[last->second].result.ok) {
            done_[last->second] = {port, result};
        } else {
            lastDone_[port] = int(done_.size());
            done_.push_back({port, result});
        }
        const QString line =
            QStringLiteral("[%1 ok, %2 failed] ").arg(okCount()).arg(failedCount()) +
            shortName(port) + QStringLiteral(": ") + result.text;
        std::FILE* stream = result.ok ? machine_.humanStream(stdout) : stderr;
        board_.finished(port);
        board_.print(stream, line);
        if (!result.ok && isTerminal(stream))
            ringBell(stream);
        machine_.add(port, result, &ended.identity);

        if (restart)
            startReader(port);
        if (expected_ > 0 && int(done_.size()) >= expected_ && !ending_) {
            ending_ = true;
            watcher_.stop();
        }
        finishIfIdle();
    }

    static void ringBell(std::FILE* stream)
    {
        std::fputc('\a', stream);
        std::fflush(stream);
    }

    int okCount() const
    {
        int n = 0;
        for (const Done& d : done_)
            n += d.result.ok ? 1 : 0;
        return n;
    }
    int failedCount() const { return int(done_.size()) - okCount(); }

    // The first Ctrl-C: nothing new starts; readers in progress finish.
    void finishBegunWork()
    {
        if (ending_ && running_.empty())
            return;
        ending_ = true;
        watcher_.stop();
        if (!running_.empty())
            board_.print(
                stderr,
                QStringLiteral("Ctrl-C: finishing the %1 reader(s) in progress; Ctrl-C again stops "
                               "them half done.")
                    .arg(running_.size()));
        finishIfIdle();
    }

    // The second Ctrl-C: every reader in progress stops where it stands.
    void stopEveryReader()
    {
        ending_ = true;
        watcher_.stop();
        if (running_.empty())
            return;
        QStringList names;
        for (const auto& entry : running_)
            names << shortName(entry.first);
        board_.print(
            stderr, QStringLiteral("Ctrl-C again: stopping %1 now (each line says how far it got).")
                        .arg(names.join(QStringLiteral(", "))));
    }

    void finishIfIdle()
    {
        if (!ending_ || !running_.empty() || finished_)
            return;
        finished_ = true;
        board_.close();
        std::FILE* out = machine_.humanStream(stdout);
        printLine(out, QStringLiteral("Summary: %1 reader(s) done, %2 ok, %3 failed")
                           .arg(done_.size())
                           .arg(okCount())
                           .arg(failedCount()));
        for (const Done& d : done_)
            if (!d.result.ok)
                printLine(out, QStringLiteral("  failed: ") + shortName(d.port) +
                                   QStringLiteral(": ") + d.result.text);
        exitCode_ = failedCount() == 0 && machine_.reportWritten() ? kExitSuccess : kExitPortFailed;
        loop_.quit();
    }

    PortWatcher watcher_;
    // On a terminal, the readers at work as a live block; in a log, a line per stage.
    StationBoard board_{isTerminal(stderr)};
    InterruptPolicy interrupts_{0};
    SetupPlan plan_;
    int expected_ = 0;
    MachineOutput& machine_;
    std::map<QString, Reader> running_;
    std::vector<Done> done_;
    std::map<QString, int> lastDone_;
    bool ending_ = false;
    bool finished_ = false;
    int exitCode_ = kExitSuccess;
    QEventLoop loop_;
};

} // namespace

namespace {

struct StationOptions
{
    QCommandLineOption settingsFile{
        QStringLiteral("settings"),
        QStringLiteral(
            "Settings as a JSON object (as 'read --json' prints it; any member may be left out) or "
            "a CFG file. Needed."),
        QStringLiteral("FILE")};
    QCommandLineOption flash{QStringLiteral("flash"),
                             QStringLiteral("Load this firmware into each reader first."),
                             QStringLiteral("ROM")};
    QCommandLineOption watch{
        QStringLiteral("watch"),
        QStringLiteral(
            "Watch this folder of port names or links (default /dev/serial/by-id; a folder that "
            "does not exist yet is waited for). Repeatable."),
        QStringLiteral("DIR")};
    QCommandLineOption includePresent{QStringLiteral("include-present"),
                                      QStringLiteral("Also set up the ports present at start.")};
    QCommandLineOption expect{QStringLiteral("expect"),
                              QStringLiteral("End after N readers are done."), QStringLiteral("N")};
};

// The readers after which the run ends (0: until Ctrl-C), or the usage error.
std::variant<int, QString> expectedReaders(const QCommandLineParser& p, const StationOptions& o)
{
    if (!p.isSet(o.expect))
        return 0;
    bool number = false;
    const int expected = p.value(o.expect).toInt(&number);
    if (!number || expected < 1)
        return QStringLiteral("--expect %1: give a number of readers, 1 or more")
            .arg(p.value(o.expect));
    return expected;
}

// The files, read and checked once, at start: what every reader gets.
std::variant<SetupPlan, QString> setupPlan(const QCommandLineParser& p, const StationOptions& o)
{
    SetupPlan plan;
    auto read = readSettingsInput(p.value(o.settingsFile));
    if (auto* refusal = std::get_if<QString>(&read))
        return std::move(*refusal);
    plan.patch = std::get<SettingsPatch>(std::move(read));
    if (p.isSet(o.flash)) {
        const QString rom = p.value(o.flash);
        RomImage image = loadRomFile(rom);
        if (!image.ok())
            return rom + QStringLiteral(": ") + texts::romProblem(image.check.problem);
        plan.rom = std::move(image);
    }
    return plan;
}

} // namespace

int runStation(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("station"),
        QStringLiteral(
            "A provisioning bench: watches for serial ports that appear (USB serial adapters, as "
            "names or links in a folder; no network port) and sets up each reader "
            "as its port appears, while the others go on - the firmware first with --flash, then "
            "the "
            "settings written, stored and verified. Ports present at start are left alone unless "
            "--include-present says otherwise. One line per reader with a running count; a failure "
            "rings the terminal's bell. A port that appears again is set up again. Ctrl-C (or "
            "--expect N readers done) ends with a summary; a first Ctrl-C lets the readers in "
            "progress finish, a second stops them. The files are checked once, at start."));
    QCommandLineParser& p = sub.parser();
    const StationOptions o;
    p.addOptions({o.settingsFile, o.flash, o.watch, o.includePresent, o.expect});
    MachineOutput machine(QStringLiteral("station"));
    machine.addOptions(p);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (!p.positionalArguments().isEmpty())
        return sub.usageError(
            QStringLiteral("unexpected argument %1 (station watches for ports; see --watch)")
                .arg(p.positionalArguments().front()));
    if (!p.isSet(o.settingsFile))
        return sub.usageError(QStringLiteral("--settings is needed"));
    const auto expected = expectedReaders(p, o);
    if (const auto* refusal = std::get_if<QString>(&expected))
        return sub.usageError(*refusal);
    auto plan = setupPlan(p, o);
    if (const auto* refusal = std::get_if<QString>(&plan))
        return sub.usageError(*refusal);
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);

    const QStringList folders = p.isSet(o.watch) ? p.values(o.watch) : kDefaultFolders;
    Station station(folders, std::get<SetupPlan>(std::move(plan)), std::get<int>(expected),
                    machine);
    return station.run(p.isSet(o.includePresent), folders);
}

} // namespace vantrel::cli
