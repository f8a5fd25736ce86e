// vantrel-cli apply: brings every door of a site to what its group says (and the door's own
// settings over the group's). Every reader is
// read at once; one whose version differs from its group's firmware is updated first and
// read again; then exactly the settings that differ are written (each acknowledged),
// stored and read back. A door that already matches gets nothing but the read. With
// --dry-run, only the reads: what apply would do, door by door, grouped as audit groups.
// Every door is a reader job on the few threads of the door runner; what is said of it,
// on the terminal, in its JSON line and in the site's record, is made from its outcome.
#include "cli/commands/apply_plan.h"
#include "cli/commands/commands.h"
#include "cli/options/rollout_options.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/options/test_data.h"
#include "cli/output/apply_result.h"
#include "cli/output/apply_summary.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/output/result_lines.h"
#include "cli/output/site_record_file.h"
#include "cli/run/door_batches.h"
#include "cli/run/door_jobs.h"
#include "cli/run/interrupt_policy.h"
#include "core/format_table.h"
#include "core/site_plan.h"
#include "link/firmware_image.h"
#include "link/run_identity_source.h"
#include "link/site_lock.h"
#include "texts/rollout_texts.h"
#include "texts/settings_texts.h"
#include "texts/site_texts.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vantrel::cli {

namespace {

QString doors(int n)
{
    return n == 1 ? QStringLiteral("1 door") : QStringLiteral("%1 doors").arg(n);
}

// What the summary and the dry run's plan keep of one door once its line is out.
struct DoorTally
{
    bool read = false;
    bool matching = false;
    bool ok = false;
    bool downgradeRefused = false;
    QString change;                             // what a dry run would do
    std::vector<SettingDifference> differences; // the settings it would write
    QString result;                             // why a door could not be read
};

// The change text is the key of the group. The differences are those of the first door that had it
// and stand for the others when the card lines are printed.
struct PlanGroup
{
    QString change;
    std::vector<SettingDifference> differences;
    QStringList labels;
};

// Doors that would change in the same way are one group, as audit groups them.
void printPlan(std::FILE* out, const QStringList& labels, const std::vector<DoorTally>& tally)
{
    QStringList matching;
    std::vector<PlanGroup> changing;
    QStringList unread;
    QStringList unplanned;
    for (int i = 0; i < int(labels.size()); ++i) {
        const DoorTally& t = tally[std::size_t(i)];
        if (!t.read || t.downgradeRefused) {
            (t.read ? unplanned : unread)
                << labels[i] + QStringLiteral(" (") + t.result + QLatin1Char(')');
            continue;
        }
        if (t.matching) {
            matching << labels[i];
            continue;
        }
        auto group = std::find_if(changing.begin(), changing.end(),
                                  [&](const PlanGroup& g) { return g.change == t.change; });
        if (group == changing.end()) {
            changing.push_back({t.change, t.differences, {}});
            group = changing.end() - 1;
        }
        group->labels << labels[i];
    }
    const QString sep = QStringLiteral(", ");
    if (!matching.isEmpty())
        printLine(out, doors(int(matching.size())) +
                           (matching.size() == 1 ? QStringLiteral(" already matches: ")
                                                 : QStringLiteral(" already match: ")) +
                           matching.join(sep));
    for (const PlanGroup& g : changing) {
        printLine(out, doors(int(g.labels.size())) + QLatin1Char(' ') + g.change +
                           QStringLiteral(": ") + g.labels.join(sep));
        for (const QString& line : texts::cardLines(g.differences, texts::CardLineForm::Arrow))
            printLine(out, line);
    }
    if (!unread.isEmpty())
        printLine(out, doors(int(unread.size())) + QStringLiteral(" could not be read: ") +
                           unread.join(sep));
    if (!unplanned.isEmpty())
        printLine(out, doors(int(unplanned.size())) + QStringLiteral(" cannot be planned: ") +
                           unplanned.join(sep));
}

// The job of one door of `group`: read; the firmware when the reader runs another version
// (then read again), or when it answers nothing and waits in its boot-loader; the settings
// that differ, stored and read back. Only the read in a dry run. A door whose firmware
// would go back without being allowed to gets nothing but the read.
jobs::ReaderJob applyJob(const SiteGroup& group, const SiteDoor& door, const RomImage* rom,
                         bool dryRun, bool unstored, bool allowDowngrade, PortUnderPolicy& work)
{
    jobs::ReaderJob plan;
    if (dryRun)
        return plan;
    if (rom) {
        plan.firmwareFor = [&group, &door, rom,
                            allowDowngrade](const std::optional<ReaderSettings>& held) {
            return !held || PlanDoor(*held, group, door, allowDowngrade).loadsFirmware() ? rom
                                                                                         : nullptr;
        };
        plan.firstReadMayFail = true;
        plan.startBootLoaderUnread = false;
        plan.versionAfterFirmware = group.firmware->version;
    }
    // After a firmware, the plan is made again: the new firmware may hold other settings.
    plan.writeFor = [&group, &door, unstored, allowDowngrade](const ReaderSettings& held) {
        vantrel::DoorPlan doorPlan = PlanDoor(held, group, door, allowDowngrade);
        if (doorPlan.downgradeRefused())
            return jobs::WriteChoice{std::move(doorPlan.wanted), std::vector<std::string>(), false};
        return jobs::WriteChoice{std::move(doorPlan.wanted), std::move(doorPlan.settings),
                                 unstored};
    };
    plan.mayBegin = [&work] { return work.tryBegin(); };
    plan.readBack = true;
    return plan;
}

void sayInterrupts(InterruptPolicy& policy)
{
    QObject::connect(&policy, &InterruptPolicy::finishing, [](int begun) {
        printLine(stderr, begun == 0
                              ? QStringLiteral("interrupted: no door had begun, none will")
                              : QStringLiteral("finishing %1; Ctrl-C again stops %2 half-way")
                                    .arg(doors(begun), begun == 1 ? QStringLiteral("it")
                                                                  : QStringLiteral("them")));
    });
    QObject::connect(&policy, &InterruptPolicy::stopping,
                     [] { printLine(stderr, QStringLiteral("stopping every door now")); });
}

} // namespace

int runApply(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("apply"),
        QStringLiteral(
            "Brings every DOOR named (every door of the site when none is) to what its group in "
            "the "
            "site file says, with the door's own settings ('set') over its group's. Every reader "
            "is read at once; one whose version differs from its "
            "group's firmware is updated first and read again; then exactly the settings that "
            "differ "
            "are written, stored and read back. A door that already matches gets nothing but the "
            "read. "
            "A reader that runs a newer firmware than its group's is not downgraded unless "
            "allowed (--allow-downgrade, or the group's 'downgrade = true'). For a door whose "
            "group names firmware, a reader that answers no read but waits in its boot-loader "
            "gets the group's firmware and goes on. "
            "Each door's outcome is appended to the site's record. With --json, one last line "
            "gives the counts: {\"command\":\"apply\",\"summary\":{\"doors\", \"matching\", "
            "\"would_change\" (--dry-run), \"changed\", \"failed\", \"untouched\", "
            "\"batches\"}}."),
        kApplyExitCodesHelp);
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Read every reader and print what apply would do, door by door "
                       "(grouped as audit groups them), then the batches apply would run; "
                       "send no set command and no firmware. Exit 0 when nothing is to be "
                       "done, 3 when a door would change, 1 when a door could not be read. "
                       "With --json, a door that would change has \"ok\": true and "
                       "\"would_change\": true."));
    const QCommandLineOption allowDowngrade(
        QStringLiteral("allow-downgrade"),
        QStringLiteral("Load a group's firmware also into a reader that runs a newer version "
                       "(or one of no known order against it); without it, or the group's "
                       "'downgrade = true', such a door fails and nothing is sent to it."));
    const QCommandLineOption data = testDataOption();
    const QCommandLineOption jobsOption =
        doorsInFlightOption(QStringLiteral("doors"), QStringLiteral("Work on"));
    p.addOptions({dryRun, allowDowngrade, data, jobsOption});
    RolloutOptions rolloutOptions;
    rolloutOptions.addTo(p);
    SavedPlanOptions savedPlan;
    savedPlan.addTo(p);
    SiteOption siteOption;
    siteOption.addTo(p);
    siteOption.addExcludeTo(p);
    sub.acceptKeyPassphraseFile();
    MachineOutput machine(QStringLiteral("apply"));
    machine.addOptions(p);
    p.addPositionalArgument(
        QStringLiteral("DOOR"),
        QStringLiteral("A door of the site, a pattern of door names ('lobby-*'), @GROUP, "
                       "@all or @failed; !NAME leaves out what NAME stands for."),
        QStringLiteral("[DOOR | @GROUP ...]"));
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    const bool doorsChosen =
        !p.positionalArguments().isEmpty() || p.isSet(QStringLiteral("exclude"));
    if (const auto refusal = savedPlan.start(p, p.isSet(dryRun), doorsChosen, siteOption))
        return sub.usageError(*refusal);
    const QStringList names = savedPlan.plan() ? savedPlan.doorNames() : p.positionalArguments();
    if (const auto failed = siteOption.loadPorts(sub, names, SiteOption::NoName::EveryDoor,
                                                 SiteOption::Need::Required))
        return *failed;
    const Site& site = *siteOption.site();
    if (const auto refusal = savedPlan.checkSite(site))
        return sub.usageError(*refusal);
    QStringList ports = siteOption.ports();
    QStringList labels = siteOption.labels();
    std::vector<const SiteDoor*> siteDoors = siteOption.doors();
    for (int i = 0; i < int(ports.size()); ++i)
        if (!siteDoors[std::size_t(i)])
            return sub.usageError(
                ports[i] + QStringLiteral(": no door of the site; apply brings doors to their "
                                          "groups"));
    if (ports.isEmpty())
        return sub.usageError(QStringLiteral("the site has no door"));
    const auto testDataGiven = testDataText(p, data);
    if (const auto* refusal = std::get_if<QString>(&testDataGiven))
        return sub.usageError(*refusal);
    const std::string testData = std::get<std::string>(testDataGiven);
    const bool dry = p.isSet(dryRun);
    const bool downgradeAllowed = p.isSet(allowDowngrade);
    const auto inFlight = doorsInFlight(p, jobsOption);
    if (const auto* refusal = std::get_if<QString>(&inFlight))
        return sub.usageError(*refusal);
    auto rolloutGiven = rolloutOptions.resolve(p, site.applyDefaults, int(ports.size()));
    if (const auto* refusal = std::get_if<QString>(&rolloutGiven))
        return sub.usageError(*refusal);
    Rollout& rollout = std::get<Rollout>(rolloutGiven);
    // A plan's doors come in its batches' order, and in its batches.
    if (savedPlan.plan())
        savedPlan.takeBatches(rollout);
    else if (rollout.inBatches)
        putInSiteOrder(site, ports, labels, siteDoors);
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);
    if (const auto refusal = savedPlan.checkStdout(machine.json()))
        return sub.usageError(*refusal);
    const RunIdentity run = newRunIdentity();
    SiteRecordFile record;
    if (const auto refusal = record.open(site, run))
        return sub.usageError(*refusal);
    // One apply per site at a time, a dry run too (it appends to the record): a second
    // one touches no door. Held until the last line is on the disk.
    auto lock = takeSiteLock(site, run);
    if (const auto* refusal = std::get_if<SiteLockRefusal>(&lock)) {
        printLine(stderr, texts::siteLockRefusal(*refusal));
        return kExitUsage;
    }
    machine.nameDoors(ports, siteDoors);

    // Each group's firmware, read once when the site was read: every door gets these bytes.
    std::map<std::string, RomImage> roms;
    for (const SiteGroup& group : site.groups)
        if (group.firmware)
            roms[group.name] = RomImage{group.firmware->image, planRomImage(group.firmware->image)};
    const auto groupOf = [&](int index) -> const SiteGroup& {
        return *site.group(siteDoors[std::size_t(index)]->group);
    };

    // Doors an earlier run left with settings written and not stored, or cut off while
    // their readers were being changed: stored this time even when they match.
    std::set<std::string, std::less<>> unstoredDoors;
    for (const DoorState& state : record.earlierStates())
        if (!state.unstoredSince.empty())
            unstoredDoors.insert(state.door);
    std::vector<bool> unstored(std::size_t(ports.size()));
    for (std::size_t i = 0; i < unstored.size(); ++i)
        unstored[i] = unstoredDoors.contains(siteDoors[i]->name);
    // A saved plan says for itself which doors are to be stored.
    std::optional<PlanCarriedOut> carried;
    if (savedPlan.plan()) {
        carried.emplace(*savedPlan.plan(), siteDoors, site);
        for (std::size_t i = 0; i < unstored.size(); ++i)
            unstored[i] = carried->door(int(i)).store || !carried->door(int(i)).set.empty();
    }
    std::optional<PlanBeingMade> planMade;
    if (savedPlan.writesPlan())
        planMade.emplace(int(ports.size()));
    const std::string command = dry ? "apply --dry-run" : "apply";
    const auto subjectOf = [&](int index) {
        jobs::RecordSubject subject;
        subject.command = command;
        subject.door = siteDoors[std::size_t(index)];
        // Called on the doors' threads too: a non-const access would detach the shared list.
        subject.port = std::as_const(ports)[index].toStdString();
        return subject;
    };

    ResultLines lines(labels, machine.json());
    InterruptPolicy policy(int(ports.size()));
    sayInterrupts(policy);
    std::vector<InterruptAtEnd> interruptAtEnd(std::size_t(ports.size()));
    const DoorJob job = [&](TransportExchange& link,
                            int index) -> QCoro::Task<jobs::ReaderJobOutcome> {
        if (carried && carried->entryChanged(index))
            co_return jobs::ReaderJobOutcome{}; // refused: nothing reaches its reader
        PortUnderPolicy work(&policy, index, stopDoorLater(link));
        const SiteGroup& group = groupOf(index);
        const auto rom = roms.find(group.name);
        const RomImage* image = rom == roms.end() ? nullptr : &rom->second;
        jobs::ReaderJob plan = applyJob(group, *siteDoors[std::size_t(index)], image, dry,
                                        unstored[std::size_t(index)], downgradeAllowed, work);
        if (carried)
            carried->planJob(plan, index, image);
        plan.writeAhead = [&record, &group,
                           subject = subjectOf(index)](const jobs::ChangeIntent& intent) {
            return record.writeAhead(intent, subject, group);
        };
        jobs::ReaderJobOutcome outcome = co_await jobs::runReaderJob(link, std::move(plan));
        interruptAtEnd[std::size_t(index)] = {work.interrupted(), work.stopped()};
        co_return outcome;
    };

    std::vector<DoorTally> tally(std::size_t(ports.size()));
    const auto finished = [&](int index, const DoorEnd& end) {
        const SiteGroup& group = groupOf(index);
        const SiteDoor& siteDoor = *siteDoors[std::size_t(index)];
        const ApplyDoor door{
            &group, &siteDoor, dry, testData, unstored[std::size_t(index)], downgradeAllowed};
        PortResult result = applyPortResult(end, door, interruptAtEnd[std::size_t(index)]);
        const auto refusal = carried ? carried->refusal(index, end.outcome) : std::nullopt;
        if (refusal)
            result = PortResult{false, *refusal, result.facts};
        DoorTally& t = tally[std::size_t(index)];
        t.read = end.outcome.read.has_value();
        t.ok = result.ok;
        if (t.read) {
            const DoorReading reading =
                readingOf(*end.outcome.read, group, siteDoor, testData, downgradeAllowed);
            if (planMade && !reading.plan.downgradeRefused())
                planMade->add(index, reading.plan, siteDoor, group, *end.outcome.read,
                              unstored[std::size_t(index)]);
            t.matching = reading.plan.nothingToDo() && !unstored[std::size_t(index)] && !refusal;
            t.downgradeRefused = reading.plan.downgradeRefused();
            if (dry && t.downgradeRefused)
                t.result = result.text;
            else if (dry && !t.matching) {
                t.change = reading.plan.nothingToDo()
                               ? QStringLiteral("would get a store of the settings it holds "
                                                "unstored")
                               : wouldDoText(reading);
                t.differences = reading.differences;
            }
        } else if (dry) {
            t.result = result.text;
        }
        // The door's lines come out once its record line is on the disk. The record keeps
        // a dry run's door that would change as not at its group.
        jobs::RecordSubject subject = subjectOf(index);
        subject.ok = result.ok && !result.facts.wouldChange.value_or(false);
        subject.result = result.text.toStdString();
        record.append(end.outcome, subject, group, [&, index, result] {
            machine.add(ports[index], result);
            if (!dry)
                lines.add(index, result);
        });
    };
    // Reading changes nothing: a dry run reads every door at once and only shows the batches.
    const std::vector<int> batchCounts =
        dry ? std::vector<int>{int(ports.size())} : rollout.batchCounts;
    QString stopped;
    const auto mayStart = [&](int batchesDone, int doorsDone) {
        record.finish();
        const int failedSoFar = int(std::count_if(tally.begin(), tally.begin() + doorsDone,
                                                  [](const DoorTally& t) { return !t.ok; }));
        const QStringList untouched = doorNames(siteDoors, doorsDone);
        if (policy.stage() != InterruptPolicy::Stage::Running)
            stopped = texts::stoppedByInterrupt(batchesDone + 1, untouched);
        else if (rollout.failuresExceeded(failedSoFar, doorsDone))
            stopped = texts::stoppedByFailures(batchesDone + 1, failedSoFar, rollout.limit,
                                               rollout.limitSource, untouched);
        return stopped.isEmpty();
    };
    const int batchesRun =
        runDoorBatches(ports, batchCounts, std::get<int>(inFlight), job, finished, mayStart);
    record.finish();

    ApplyCounts counts;
    counts.doors = int(ports.size());
    counts.batches = dry ? int(rollout.batchCounts.size()) : batchesRun;
    const int doorsRun = std::accumulate(batchCounts.begin(), batchCounts.begin() + batchesRun, 0);
    counts.untouched = counts.doors - doorsRun;
    for (int i = 0; i < doorsRun; ++i) {
        const DoorTally& t = tally[std::size_t(i)];
        if (t.matching)
            ++counts.matching;
        else if (!t.ok)
            ++counts.failed;
        else if (dry)
            ++counts.wouldChange;
        else
            ++counts.changed;
    }
    const bool planWritten =
        !planMade ||
        planMade->write(savedPlan.planOut(), site, run, batchNames(rollout.batchCounts, siteDoors));
    std::FILE* out = savedPlan.humanStream(machine.humanStream(stdout));
    if (dry) {
        printPlan(out, labels, tally);
        if (rollout.inBatches)
            printBatches(out, rollout.batchCounts, siteDoors);
    }
    if (!stopped.isEmpty())
        printLine(stderr, stopped);
    if (counts.matching == counts.doors)
        printLine(out, counts.matching == 1
                           ? QStringLiteral("1 door already matches")
                           : QStringLiteral("%1 doors already match").arg(counts.matching));
    else if (!dry)
        printLine(out,
                  QStringLiteral("%1 brought to the site, %2 already matching, %3 failed")
                          .arg(doors(counts.changed))
                          .arg(counts.matching)
                          .arg(counts.failed) +
                      (counts.untouched > 0 ? texts::untouchedCount(counts.untouched) : QString()));
    record.sayUnrecorded();
    if (machine.json()) {
        for (int i = doorsRun; i < counts.doors; ++i)
            printJsonLine(untouchedDoorJson(ports[i],
                                            QString::fromStdString(siteDoors[std::size_t(i)]->name),
                                            texts::untouchedResult(batchesRun + 1)));
        printJsonLine(applySummaryJson(counts, dry));
    }
    return applyExitCode(counts, dry,
                         planWritten && machine.reportWritten() && record.allWritten());
}

} // namespace vantrel::cli
