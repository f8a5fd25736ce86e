// vantrel-cli apply: brings every door of a site to what its group says. Every reader is
// read at once; one whose version differs from its group's firmware is updated first and
// read again; then exactly the settings that differ are written (each acknowledged),
// stored and read back. A door that already matches gets nothing but the read. With
// --dry-run, only the reads: what apply would do, door by door, grouped as audit groups.
#include "cli/commands/commands.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/options/test_data.h"
#include "cli/output/firmware_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/output/result_lines.h"
#include "cli/output/site_record_file.h"
#include "cli/run/interrupt_policy.h"
#include "cli/run/port_jobs.h"
#include "cli/run/reader_session.h"
#include "core/format_table.h"
#include "core/settings_differences.h"
#include "core/site_plan.h"
#include "link/firmware_upload.h"
#include "link/serial_link.h"
#include "texts/firmware_texts.h"
#include "texts/settings_texts.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace vantrel::cli {

namespace {

QString doors(int n)
{
    return n == 1 ? QStringLiteral("1 door") : QStringLiteral("%1 doors").arg(n);
}

// What one door's reading found, and what was done to it.
struct DoorWork
{
    bool read = false;
    DoorPlan plan;
    std::string versionBefore; // UTF-8
    std::string versionAfter;
    std::vector<SettingDifference> differences; // against the first reading
    std::vector<RecordChange> changes;          // written
    bool firmwareLoaded = false;
    bool matchesAtEnd = false;
};

// "firmware "1.06" -> "1.07"; format Mifare: "M:%08X" -> "%08X""
QString changeText(const DoorWork& w)
{
    QStringList parts;
    if (w.plan.firmware)
        parts << QStringLiteral("firmware %1 -> %2")
                     .arg(q(quotedText(w.plan.versionHeld)), q(quotedText(w.plan.versionWanted)));
    for (const SettingDifference& d : w.differences)
        parts << q(texts::settingName(d.key)) + QStringLiteral(": ") + q(d.held) +
                     QStringLiteral(" -> ") + q(d.wanted);
    return parts.join(QStringLiteral("; "));
}

QString settingNames(const std::vector<std::string>& keys)
{
    QStringList names;
    for (const std::string& key : keys)
        names << q(texts::settingName(key));
    return names.join(QStringLiteral(", "));
}

struct PlanGroup
{
    QString change;
    std::vector<SettingDifference> differences;
    QStringList labels;
};

// Doors that would change in the same way are one group, as audit groups them.
void printPlan(std::FILE* out, const QStringList& labels, const std::vector<DoorWork>& work,
               const std::vector<PortResult>& results)
{
    QStringList matching;
    std::vector<PlanGroup> changing;
    QStringList unread;
    for (int i = 0; i < int(labels.size()); ++i) {
        const DoorWork& w = work[std::size_t(i)];
        if (!w.read) {
            unread << labels[i] + QStringLiteral(" (") + results[std::size_t(i)].text +
                          QLatin1Char(')');
            continue;
        }
        if (w.plan.nothingToDo()) {
            matching << labels[i];
            continue;
        }
        const QString change = changeText(w);
        auto group = std::find_if(changing.begin(), changing.end(),
                                  [&](const PlanGroup& g) { return g.change == change; });
        if (group == changing.end()) {
            changing.push_back({change, w.differences, {}});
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
        printLine(out, doors(int(g.labels.size())) + QStringLiteral(" would get ") + g.change +
                           QStringLiteral(": ") + g.labels.join(sep));
        for (const QString& line : texts::cardLines(g.differences, texts::CardLineForm::Arrow))
            printLine(out, line);
    }
    if (!unread.isEmpty())
        printLine(out, doors(int(unread.size())) + QStringLiteral(" could not be read: ") +
                           unread.join(sep));
}

// The work on one door, on its own thread.
class DoorApply
{
public:
    DoorApply(SerialLink& link, const QString& port, const SiteGroup& group, const RomImage* rom,
              bool dryRun, const std::string& testData, DoorWork& work, PortUnderPolicy& policy)
        : link_(link), session_(link, port), group_(group), rom_(rom), dryRun_(dryRun),
          testData_(testData), work_(work), policy_(policy)
    {
    }

    PortResult run()
    {
        std::optional<ReaderSettings> held;
        if (session_.open())
            held = session_.read();
        if (!held)
            return policy_.interrupted() ? notBegun() : done(false, session_.failure());
        work_.read = true;
        work_.plan = PlanDoor(*held, group_);
        work_.versionBefore = versionText(*held);
        work_.differences = settingDifferences(*held, work_.plan.wanted, testData_);
        result_.facts.versionBefore = work_.versionBefore;
        if (work_.plan.nothingToDo()) {
            work_.matchesAtEnd = true;
            result_.facts.settingsSha256 = settingsDigest(*held);
            return done(true, QStringLiteral("already matches"));
        }
        if (dryRun_) {
            result_.facts.differences = differencesJson(work_.differences);
            return done(false, QStringLiteral("would get ") + changeText(work_));
        }
        if (!policy_.tryBegin())
            return notBegun();

        if (work_.plan.firmware) {
            if (!flash())
                return result_;
            held = readAfterUpload();
            if (!held)
                return result_;
            work_.versionAfter = versionText(*held);
            if (held->version != group_.firmware->version)
                return done(
                    false,
                    QStringLiteral("firmware loaded; the reader then reports version %1, not %2")
                        .arg(q(quotedText(held->version)),
                             q(quotedText(group_.firmware->version))));
            // The new firmware may hold other settings than the old one did.
            work_.plan = PlanDoor(*held, group_);
        }
        const ReaderSettings wanted = work_.plan.wanted;
        if (!work_.plan.settings.empty()) {
            if (!session_.write(wanted, work_.plan.settings))
                return writeFailed();
            for (const std::string& key : work_.plan.settings)
                work_.changes.push_back(
                    {key, SettingJsonValue(*held, key), SettingJsonValue(wanted, key)});
        }
        const auto stored = session_.read();
        if (!stored)
            return done(false,
                        prefix() + written() + QStringLiteral("; verify: ") + session_.failure());
        work_.versionAfter = versionText(*stored);
        result_.facts.versionAfter = work_.versionAfter;
        result_.facts.settingsSha256 = settingsDigest(*stored);
        const auto differing = DifferingSettings(wanted, *stored);
        if (!differing.empty()) {
            result_.facts.differences =
                differencesJson(settingDifferences(*stored, wanted, testData_));
            return done(false, prefix() + written() + QStringLiteral("; ") +
                                   texts::heldOtherValues(differing));
        }
        work_.matchesAtEnd = true;
        return done(true, prefix() + written() + QStringLiteral(", verified"));
    }

private:
    PortResult done(bool ok, const QString& text)
    {
        result_.ok = ok;
        result_.text = text;
        return result_;
    }

    PortResult notBegun()
    {
        return done(false,
                    QStringLiteral(
                        "not changed (interrupted); the reader keeps its firmware and settings"));
    }

    // A writing cut midway leaves the reader with what it took, unstored; a writing refused
    // before anything was sent names no key.
    PortResult writeFailed()
    {
        const QString key = session_.failedKey();
        const QString left =
            key == QLatin1String("ZSAV")
                ? QStringLiteral("; the reader holds every new setting, not stored")
                : QStringLiteral("; the reader holds settings partly written and not stored");
        if (key.isEmpty())
            return done(false, prefix() + session_.failure());
        if (policy_.stopped())
            return done(false,
                        prefix() + QStringLiteral("stopped (interrupted) at %1").arg(key) + left);
        return done(false, prefix() + session_.failure() + left);
    }

    QString prefix() const
    {
        return work_.firmwareLoaded
                   ? QStringLiteral("firmware %1 loaded; ").arg(q(work_.versionAfter))
                   : QString();
    }

    QString written() const
    {
        if (work_.changes.empty())
            return QStringLiteral("no setting differs");
        return QStringLiteral("%1 written and stored")
            .arg(work_.changes.size() == 1
                     ? QStringLiteral("1 setting (%1)").arg(settingNames(work_.plan.settings))
                     : QStringLiteral("%1 settings (%2)")
                           .arg(work_.changes.size())
                           .arg(settingNames(work_.plan.settings)));
    }

    bool flash()
    {
        const int blocks = int(rom_->check.layout.blockCount());
        startBootLoader(link_);
        const UploadOutcome outcome = uploadFirmware(link_, *rom_);
        addUploadFacts(result_.facts, outcome, blocks);
        if (outcome.result == kUploadDone) {
            work_.firmwareLoaded = true;
            return true;
        }
        if (policy_.stopped())
            done(false, QStringLiteral(
                            "stopped (interrupted) during the firmware; the reader waits in its "
                            "boot-loader for a new upload"));
        else
            done(false, texts::uploadFailure(outcome, blocks));
        return false;
    }

    // The new firmware answers on the same port once it has started, and may miss the first
    // question.
    std::optional<ReaderSettings> readAfterUpload()
    {
        if (!session_.open()) {
            done(false, QStringLiteral("firmware loaded; then ") + session_.failure());
            return std::nullopt;
        }
        std::optional<ReaderSettings> held;
        for (int attempt = 0; attempt < kReadAttemptsAfterUpload && !held && !policy_.stopped();
             ++attempt)
            held = session_.read();
        if (!held)
            done(false, QStringLiteral("firmware loaded; then ") + session_.failure());
        return held;
    }

    SerialLink& link_;
    ReaderSession session_;
    const SiteGroup& group_;
    const RomImage* rom_;
    bool dryRun_;
    const std::string& testData_;
    DoorWork& work_;
    PortUnderPolicy& policy_;
    PortResult result_;
};

RecordLine applyRecord(const SiteDoor& door, const QString& port, const PortResult& result,
                       const DoorWork& work, bool dryRun)
{
    RecordLine line;
    line.command = dryRun ? "apply --dry-run" : "apply";
    line.door = door.name;
    line.port = port.toStdString();
    line.group = door.group;
    line.ok = result.ok;
    line.result = result.text.toStdString();
    if (work.read)
        line.matches = work.matchesAtEnd;
    line.versionBefore = work.versionBefore;
    line.versionAfter = work.firmwareLoaded ? work.versionAfter : std::string();
    line.changes = work.changes;
    if (work.read && !work.matchesAtEnd) {
        if (work.plan.firmware && !work.firmwareLoaded)
            line.differences.push_back({"ZVER", work.versionBefore, work.plan.versionWanted});
        for (const SettingDifference& d : work.differences)
            line.differences.push_back({d.key, d.heldJson, d.wantedJson});
    }
    return line;
}

} // namespace

int runApply(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("apply"),
        QStringLiteral(
            "Brings every DOOR named (every door of the site when none is) to what its group in "
            "the "
            "site file says. Every reader is read at once; one whose version differs from its "
            "group's firmware is updated first and read again; then exactly the settings that "
            "differ "
            "are written, stored and read back. A door that already matches gets nothing but the "
            "read. "
            "Each door's outcome is appended to the site's record."));
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Read every reader and print what apply would do, door by door "
                       "(grouped as audit groups them); send no set command and no "
                       "firmware. Exit 0 when nothing is to be done."));
    const QCommandLineOption data = testDataOption();
    p.addOptions({dryRun, data});
    SiteOption siteOption;
    siteOption.addTo(p);
    MachineOutput machine(QStringLiteral("apply"));
    machine.addOptions(p);
    p.addPositionalArgument(QStringLiteral("DOOR"),
                            QStringLiteral("A door of the site, or @GROUP, or @all."),
                            QStringLiteral("[DOOR | @GROUP ...]"));
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (const auto failed =
            siteOption.loadPorts(sub, p.positionalArguments(), SiteOption::NoName::EveryDoor,
                                 SiteOption::Need::Required))
        return *failed;
    const Site& site = *siteOption.site();
    const QStringList ports = siteOption.ports();
    const QStringList labels = siteOption.labels();
    for (int i = 0; i < int(ports.size()); ++i)
        if (!siteOption.doors()[std::size_t(i)])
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
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);
    SiteRecordFile record;
    if (const auto refusal = record.open(site))
        return sub.usageError(*refusal);
    machine.nameDoors(ports, siteOption.doors());

    // Each group's firmware, read once when the site was read: every door gets these bytes.
    std::map<std::string, RomImage> roms;
    for (const SiteGroup& group : site.groups)
        if (group.firmware)
            roms[group.name] = RomImage{group.firmware->image, planRomImage(group.firmware->image)};

    std::vector<DoorWork> work(std::size_t(ports.size()));
    ResultLines lines(labels, machine.json());
    InterruptPolicy policy(int(ports.size()));
    QObject::connect(&policy, &InterruptPolicy::finishing, [](int begun) {
        printLine(stderr, begun == 0
                              ? QStringLiteral("interrupted: no door had begun, none will")
                              : QStringLiteral("finishing %1; Ctrl-C again stops %2 half-way")
                                    .arg(doors(begun), begun == 1 ? QStringLiteral("it")
                                                                  : QStringLiteral("them")));
    });
    QObject::connect(&policy, &InterruptPolicy::stopping,
                     [] { printLine(stderr, QStringLiteral("stopping every door now")); });
    const auto job = [&](SerialLink& link, const QString& port, int index) {
        PortUnderPolicy underPolicy(&policy, index, abortLinkLater(link));
        const SiteDoor& door = *siteOption.doors()[std::size_t(index)];
        const SiteGroup& group = *site.group(door.group);
        const auto rom = roms.find(group.name);
        return DoorApply(link, port, group, rom == roms.end() ? nullptr : &rom->second, dry,
                         testData, work[std::size_t(index)], underPolicy)
            .run();
    };
    const auto results = runOnEveryPort(ports, job, [&](int index, const PortResult& result) {
        machine.add(ports[index], result);
        record.append(applyRecord(*siteOption.doors()[std::size_t(index)], ports[index], result,
                                  work[std::size_t(index)], dry));
        if (!dry)
            lines.add(index, result);
    });

    int matching = 0;
    int changed = 0;
    int failed = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (work[i].read && work[i].plan.nothingToDo())
            ++matching;
        else if (results[i].ok)
            ++changed;
        else
            ++failed;
    }
    std::FILE* out = machine.humanStream(stdout);
    if (dry)
        printPlan(out, labels, work, results);
    if (matching == int(results.size()))
        printLine(out, matching == 1 ? QStringLiteral("1 door already matches")
                                     : QStringLiteral("%1 doors already match").arg(matching));
    else if (!dry)
        printLine(out, QStringLiteral("%1 brought to the site, %2 already matching, %3 failed")
                           .arg(doors(changed))
                           .arg(matching)
                           .arg(failed));
    const bool allOk = failed == 0;
    return allOk && machine.reportWritten() && record.sync() ? kExitSuccess : kExitPortFailed;
}

} // namespace vantrel::cli
