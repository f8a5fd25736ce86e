// vantrel-cli audit: reads every named reader at once (nothing is written) and compares
// each with a settings file, member by member as far as the file gives them. Readers that
// differ in the same way are shown as one group, with the card line a differing format or
// argument list makes the reader send for the test bytes.
#include "cli/commands/commands.h"
#include "cli/options/port_arguments.h"
#include "cli/options/settings_input.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/options/test_data.h"
#include "cli/output/job_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/output/site_record_file.h"
#include "cli/run/door_jobs.h"
#include "core/config_commands.h"
#include "core/format_table.h"
#include "core/settings_differences.h"
#include "core/site_plan.h"
#include "link/run_identity_source.h"
#include "texts/port_texts.h"
#include "texts/record_texts.h"
#include "texts/settings_texts.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace vantrel::cli {

namespace {

// "format Mifare: "M:%08X\r\n" here, "%08X" on file; Wiegand: 34 here, 26 on file"
QString differencesText(const std::vector<SettingDifference>& differences)
{
    QStringList parts;
    // The parts keep the order of the list, so a differing firmware version, which auditPortResult
    // puts in front, is named first.
    for (const SettingDifference& d : differences)
        parts << QString::fromStdString(texts::settingName(d.key)) + QStringLiteral(": ") +
                     QString::fromStdString(d.held) + QStringLiteral(" here, ") +
                     QString::fromStdString(d.wanted) + QStringLiteral(" on file") +
                     texts::doorsOwnMark(d.doorsOwn);
    return parts.join(QStringLiteral("; "));
}

// The singular is for exactly 1. Zero would give the plural, but printGroups asks only for lists
// that hold at least one port.
QString readers(int n)
{
    return n == 1 ? QStringLiteral("1 reader") : QStringLiteral("%1 readers").arg(n);
}

// What a door's reading found, kept for the groups printed at the end.
struct Audited
{
    // Stays false until auditPortResult reaches its end, so a port that could not be opened or
    // read keeps it false and is listed with `result` as the reason.
    bool read = false;
    // Empty means a match only when `read` is true; an unread port has an empty list too.
    std::vector<SettingDifference> differences;
    QString result;        // why it could not be read
    // Already worded for display. It is set only when the reader matched, so a differing reader
    // carries no such note.
    QString unstoredSince; // a match the reader may not have stored, since when
};

// The firmware as a difference of its own: "firmware version: "1.06" here, "1.07" on file".
SettingDifference versionDifference(const ReaderSettings& held, const std::string& wanted)
{
    // Shaped like a setting's difference, so that grouping, text and JSON facts treat the firmware
    // version like any other member. The held and wanted texts are quoted for people, the JSON
    // pair is not.
    SettingDifference d;
    d.key = "ZVER";
    d.held = quotedText(held.version);
    d.wanted = quotedText(wanted);
    // The same versionText gives `versionBefore` in the result, so the two facts name the reader's
    // version alike.
    d.heldJson = versionText(held);
    d.wantedJson = wanted;
    return d;
}

// The ports whose lists of differences are equal; that list is the key by which printGroups finds
// the group again.
struct Group
{
    std::vector<SettingDifference> differences;
    QStringList ports;
};

// `ports` and `audited` run in parallel by index. Each port lands in exactly one of four classes,
// and a class without ports prints nothing. Sorting is finished before the first line is printed,
// so within a class the ports keep their given order, whatever order the jobs ended in.
void printGroups(std::FILE* out, const QStringList& ports, const std::vector<Audited>& audited)
{
    QStringList matching;
    std::vector<Group> differing;
    QStringList unread;
    QStringList unstored;
    for (int i = 0; i < int(ports.size()); ++i) {
        const Audited& a = audited[std::size_t(i)];
        // This test has to come first: an unread port also has no differences and would otherwise
        // be counted as matching.
        if (!a.read) {
            unread << ports[i] + QStringLiteral(" (") + a.result + QLatin1Char(')');
        } else if (a.differences.empty() && !a.unstoredSince.isEmpty()) {
            unstored << ports[i] + QStringLiteral(" (since ") + a.unstoredSince + QLatin1Char(')');
        } else if (a.differences.empty()) {
            matching << ports[i];
        } else {
            // Whole lists are compared, element by element in order. A reader that differs in one
            // setting therefore does not join one that differs in that setting and a second.
            auto group = std::find_if(differing.begin(), differing.end(), [&a](const Group& g) {
                return g.differences == a.differences;
            });
            if (group == differing.end()) {
                differing.push_back({a.differences, {}});
                // push_back may move the vector's storage, and it invalidates the end iterator in
                // any case, so the iterator is taken anew before it is used below.
                group = differing.end() - 1;
            }
            group->ports << ports[i];
        }
    }
    const QString sep = QStringLiteral(", ");
    if (!matching.isEmpty())
        printLine(out, readers(int(matching.size())) +
                           (matching.size() == 1 ? QStringLiteral(" matches: ")
                                                 : QStringLiteral(" match: ")) +
                           matching.join(sep));
    for (const Group& g : differing) {
        printLine(out, readers(int(g.ports.size())) +
                           (g.ports.size() == 1 ? QStringLiteral(" differs in ")
                                                : QStringLiteral(" differ in ")) +
                           differencesText(g.differences) + QStringLiteral(": ") +
                           g.ports.join(sep));
        // The card lines are printed once for the group, since its ports share the same
        // differences.
        for (const QString& line : texts::cardLines(g.differences, texts::CardLineForm::HereOnFile))
            printLine(out, line);
    }
    if (!unstored.isEmpty())
        printLine(out, readers(int(unstored.size())) +
                           (unstored.size() == 1 ? QStringLiteral(" matches, not stored: ")
                                                 : QStringLiteral(" match, not stored: ")) +
                           unstored.join(sep));
    if (!unread.isEmpty())
        printLine(out, readers(int(unread.size())) + QStringLiteral(" could not be read: ") +
                           unread.join(sep));
}

// One reader read and compared with the file: only the members the file gives are
// compared, the others are taken as the reader has them; under a site, its group's
// firmware version too, and a setting of the door's own is marked so.
PortResult auditPortResult(const DoorEnd& end, const SettingsPatch& onFile,
                           const std::string& version, const SiteDoor* door,
                           const std::string& testData, const std::string& unstoredSince,
                           Audited& audited)
{
    PortResult r;
    // Set before the failure check, so a port that could not be read still reports how long it
    // took.
    r.facts.durationMs = end.durationMs;
    const std::optional<ReaderSettings>& held = end.outcome.read;
    // Settings can be lacking in two ways: the job never started, or it ran and ended without a
    // read. The first has its own reason, so it is asked first, and only otherwise is the job's
    // failure put into words.
    if (end.notStarted || !held) {
        r.text = end.notStarted ? texts::openFailure(*end.notStarted)
                                : jobFailureText(end.outcome.failure);
        audited.result = r.text;
        return r;
    }
    // The file's members are laid over what the reader holds, and the result is compared with the
    // reader. If the file gives only Wiegand 26 and the reader holds 34, the two sides differ in
    // that one member; a member the file leaves out is equal on both sides.
    auto differences = settingDifferences(*held, onFile.appliedTo(*held), testData);
    // Done before the version is inserted, because the version is the group's and must not be
    // taken for a setting of the door's own.
    if (door)
        MarkDoorsOwn(differences, *door);
    // An empty version means none is asked for: no site, or a group without firmware. The
    // comparison is of the exact text, so "1.06" and "1.6" would differ.
    if (!version.empty() && held->version != version)
        differences.insert(differences.begin(), versionDifference(*held, version));
    r.facts.versionBefore = versionText(*held);
    r.facts.settingsSha256 = settingsDigest(*held);
    r.facts.differences = differencesJson(differences);
    // Taken after the version was added, so a reader with the right settings but another firmware
    // version does not match.
    r.ok = differences.empty();
    // Settings that may not be stored are mentioned only for a match, and they leave `ok` true;
    // for a differing reader the differences are the whole text.
    r.text = !r.ok                   ? QStringLiteral("differs in ") + differencesText(differences)
             : unstoredSince.empty() ? QStringLiteral("matches")
                                     : texts::matchesNotStoredSince(unstoredSince);
    if (r.ok && !unstoredSince.empty())
        audited.unstoredSince = texts::recordTime(unstoredSince);
    audited.read = true;
    // The list is moved away here, so this has to stay below the facts and the text that are made
    // from it.
    audited.differences = std::move(differences);
    return r;
}

} // namespace

int runAudit(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("audit"),
        QStringLiteral(
            "Reads the reader on every PORT at once (nothing is written) and compares each with "
            "the "
            "settings file, as far as the file gives its members. Readers that differ in the same "
            "way "
            "are shown as one group; a differing format or argument list also shows the card line "
            "either would send for the test bytes. Under --site each door is compared with its "
            "group's settings and firmware version, its own settings ('set') over its group's. "
            "Exit 0 when every reader matches."));
    QCommandLineParser& p = sub.parser();
    sub.acceptTlsOptions();
    const QCommandLineOption settingsFile(
        QStringLiteral("settings"),
        QStringLiteral(
            "The settings every reader should hold: a JSON object (as 'read --json' prints it; any "
            "member may be left out) or a CFG file. Needed."),
        QStringLiteral("FILE"));
    const QCommandLineOption data = testDataOption();
    const QCommandLineOption jobsOption =
        doorsInFlightOption(QStringLiteral("readers"), QStringLiteral("Read"));
    p.addOptions({settingsFile, data, jobsOption});
    MachineOutput machine(QStringLiteral("audit"));
    machine.addOptions(p);
    SiteOption siteOption;
    siteOption.addTo(p);
    siteOption.addExcludeTo(p);
    addPortArguments(p, PortCount::AsManyAsNeeded);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (const auto failed =
            siteOption.loadPorts(sub, p.positionalArguments(), SiteOption::NoName::EveryDoor))
        return *failed;
    const Site* site = siteOption.site();
    // Ports, labels and the site's doors share one index, which the vectors below and the job
    // callback use as well. The ports are what is opened and what JSON lines are keyed by; the
    // labels are for the printed groups.
    const QStringList ports = siteOption.ports();
    const QStringList labels = siteOption.labels();
    if (const auto problem = portArgumentsProblem(ports))
        return sub.usageError(*problem);
    if (site && p.isSet(settingsFile))
        return sub.usageError(
            QStringLiteral("--settings and --site: under a site each door is compared with its "
                           "group's settings; leave out --settings"));
    // After this loop each port under a site has a door, which the code below relies on when it
    // dereferences the entries untested.
    if (site) {
        for (int i = 0; i < int(ports.size()); ++i)
            if (!siteOption.doors()[std::size_t(i)])
                return sub.usageError(ports[i] +
                                      QStringLiteral(": no door of the site; under a site, audit "
                                                     "compares doors with their groups"));
    } else if (!p.isSet(settingsFile)) {
        return sub.usageError(QStringLiteral("--settings is needed"));
    }
    const auto testData = testDataText(p, data);
    if (const auto* refusal = std::get_if<QString>(&testData))
        return sub.usageError(*refusal);
    // What each port should hold: the file's settings, or under a site its door's settings
    // (its group's, its own over them) and its group's firmware version.
    std::vector<SettingsPatch> wantedSettings(std::size_t(ports.size()));
    // An entry left empty turns the version comparison off for that port, as it is for every port
    // when there is no site.
    std::vector<std::string> wantedVersions(std::size_t(ports.size()));
    if (site) {
        for (std::size_t i = 0; i < wantedSettings.size(); ++i) {
            const SiteDoor& door = *siteOption.doors()[i];
            const SiteGroup* group = site->group(door.group);
            wantedSettings[i] = DoorSettings(*group, door);
            if (group->firmware)
                wantedVersions[i] = group->firmware->version;
        }
    } else {
        auto read = readSettingsInput(p.value(settingsFile));
        if (const auto* refusal = std::get_if<QString>(&read))
            return sub.usageError(*refusal);
        // Each port gets its own copy of the one file's settings, so the callback can look them up
        // by index with or without a site.
        std::fill(wantedSettings.begin(), wantedSettings.end(),
                  std::get<SettingsPatch>(std::move(read)));
    }
    const auto inFlight = doorsInFlight(p, jobsOption);
    if (const auto* refusal = std::get_if<QString>(&inFlight))
        return sub.usageError(*refusal);
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);
    SiteRecordFile record;
    if (site) {
        if (const auto refusal = record.open(*site, newRunIdentity()))
            return sub.usageError(*refusal);
        machine.nameDoors(ports, siteOption.doors());
    }

    // Doors an earlier run left holding settings not stored, and since when.
    std::map<std::string, std::string, std::less<>> unstoredSince;
    // Should a door occur twice, emplace keeps the first entry.
    for (const DoorState& state : record.earlierStates())
        if (!state.unstoredSince.empty())
            unstoredSince.emplace(state.door, state.unstoredSince);
    // Gives an empty string for a port without a door and for a door with nothing noted;
    // auditPortResult takes that as nothing unstored.
    const auto unstoredSinceOf = [&](std::size_t i) {
        const SiteDoor* door = site ? siteOption.doors()[i] : nullptr;
        const auto at = door ? unstoredSince.find(door->name) : unstoredSince.end();
        return at == unstoredSince.end() ? std::string() : at->second;
    };

    // Only the read: nothing is written.
    const DoorPlan readOnly = [](int) { return jobs::ReaderJob{}; };
    // Sized before the jobs start, as each callback fills its own element by index and the doors
    // may end in any order.
    std::vector<Audited> audited(std::size_t(ports.size()));
    bool allMatch = true;
    runDoorJobs(ports, std::get<int>(inFlight), readOnly, [&](int index, const DoorEnd& end) {
        const std::size_t i = std::size_t(index);
        const SiteDoor* door = site ? siteOption.doors()[i] : nullptr;
        const PortResult result =
            auditPortResult(end, wantedSettings[i], wantedVersions[i], door,
                            std::get<std::string>(testData), unstoredSinceOf(i), audited[i]);
        // Once one result is not ok this stays false, whatever the later ones bring.
        allMatch = allMatch && result.ok;
        if (!door) {
            machine.add(ports[index], result);
            return;
        }
        // The door's JSON line comes out once its record line is on the disk.
        record.append(
            end.outcome,
            {"audit", door, ports[index].toStdString(), result.ok, result.text.toStdString(), {}},
            *site->group(door->group),
            [&machine, &ports, index, result] { machine.add(ports[index], result); });
    });
    // Comes before the checks of what was written, because the JSON lines of a site's doors are
    // added from the callbacks handed to the record.
    record.finish();
    printGroups(machine.humanStream(stdout), labels, audited);
    record.sayUnrecorded();
    // Exit 0 takes three things: every reader matched, the report was written, and so was every
    // record line. A reader that matches without having stored its settings counts as matching.
    return allMatch && machine.reportWritten() && record.allWritten() ? kExitSuccess
                                                                      : kExitPortFailed;
}

} // namespace vantrel::cli
