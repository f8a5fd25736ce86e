// vantrel-cli audit: reads every named reader at once (nothing is written) and compares
// each with a settings file, member by member as far as the file gives them. Readers that
// differ in the same way are shown as one group, with the card line a differing format or
// argument list makes the reader send for the test bytes.
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/machine_output.h"
#include "cli/port_jobs.h"
#include "cli/reader_session.h"
#include "cli/settings_differences.h"
#include "cli/settings_option.h"
#include "core/format_table.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vantrel::cli {

namespace {

// The test-data field's text from up to eight bytes in hexadecimal, blanks optional.
std::optional<std::string> testDataText(const QString& given)
{
    // Blanks go first, so "11 22" and "1122" give the same text and the limit of 16 counts digits
    // only.
    QString digits = given;
    digits.remove(QLatin1Char(' '));
    if (digits.size() > 16)
        return std::nullopt;
    for (const QChar c : digits)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    // Short input is filled up with blanks so that the result always has eight groups of two
    // characters, 23 characters with the separators. "1122" becomes "11 22" followed by 18 blanks,
    // and an empty input becomes 23 blanks.
    const QString padded = digits.leftJustified(16, QLatin1Char(' '));
    QStringList groups;
    for (int i = 0; i < 16; i += 2)
        groups << padded.mid(i, 2);
    return groups.join(QLatin1Char(' ')).toStdString();
}

// "format Mifare: "M:%08X\r\n" here, "%08X" on file; Wiegand: 34 here, 26 on file"
QString differencesText(const std::vector<SettingDifference>& differences)
{
    QStringList parts;
    // The values are joined by concatenation, so a % inside a format such as "%08X" is never read
    // as a place marker of arg().
    for (const SettingDifference& d : differences)
        parts << QString::fromStdString(d.setting) + QStringLiteral(": ") + QString::fromStdString(d.held) + QStringLiteral(" here, ") + QString::fromStdString(d.wanted) +
                     QStringLiteral(" on file");
    return parts.join(QStringLiteral("; "));
}

QString readers(int n)
{
    return n == 1 ? QStringLiteral("1 reader") : QStringLiteral("%1 readers").arg(n);
}

struct Audited
{
    // Stays false when the port could not be opened or read. An empty list of differences means a
    // match only when this is true.
    bool read = false;
    std::vector<SettingDifference> differences;
};

struct Group
{
    // The key of the group: a reader joins when its own list compares equal to this one, element
    // by element and in the same order.
    std::vector<SettingDifference> differences;
    QStringList ports;
};

// Sorts the ports into matching, differing and unread, then prints them in that order. The three
// lists share one index: audited[i] and results[i] belong to ports[i]. If A matches, B and C have
// equal differences and D does not open, the output is one line for A, one for B and C together
// with any card lines under it, and one for D with its reason in brackets.
void printGroups(std::FILE* out, const QStringList& ports, const std::vector<Audited>& audited,
                 const std::vector<PortResult>& results)
{
    QStringList matching;
    std::vector<Group> differing;
    QStringList unread;
    for (int i = 0; i < int(ports.size()); ++i) {
        const Audited& a = audited[std::size_t(i)];
        if (!a.read) {
            unread << ports[i] + QStringLiteral(" (") + results[std::size_t(i)].text +
                          QLatin1Char(')');
        } else if (a.differences.empty()) {
            matching << ports[i];
        } else {
            // A linear search keeps the groups in the order their first reader was named, and
            // needs only equality of the lists, no ordering or hash.
            auto group = std::find_if(differing.begin(), differing.end(), [&a](const Group& g) {
                return g.differences == a.differences;
            });
            if (group == differing.end()) {
                differing.push_back({a.differences, {}});
                // push_back may move the vector's storage and invalidate the iterator, so it is
                // taken anew from the end.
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
        // One card line per family, also when its format and its arguments both differ.
        std::vector<int> shown;
        // The first difference of a family that has card lines supplies them; later ones of that
        // family are skipped. The family is used as an index only after hasCardLines has been
        // tested.
        for (const SettingDifference& d : g.differences) {
            if (!d.hasCardLines || std::find(shown.begin(), shown.end(), d.family) != shown.end())
                continue;
            shown.push_back(d.family);
            const auto caption = kFamilyCaptions[std::size_t(d.family)];
            // All three texts go in through a single arg() call. With chained calls, a "%2" or
            // "%3" inside a card line would itself be replaced.
            printLine(out, QStringLiteral("    %1 card line: %2 here, %3 on file")
                               .arg(QString::fromLatin1(caption.data(), qsizetype(caption.size())),
                                    QString::fromStdString(d.heldCardLine), QString::fromStdString(d.wantedCardLine)));
        }
    }
    if (!unread.isEmpty())
        printLine(out, readers(int(unread.size())) + QStringLiteral(" could not be read: ") +
                           unread.join(sep));
}

} // namespace

// Runs in three stages: the usage checks, one job for each port through runOnEveryPort, then the
// grouped text and the exit code. Every refusal returns before the jobs start, so a mistyped
// option or an unusable settings file cannot leave only some of the readers read.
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
            "either would send for the test bytes. Exit 0 when every reader matches."));
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption settingsFile(
        QStringLiteral("settings"),
        QStringLiteral(
            "The settings every reader should hold: a JSON object (as 'read --json' prints it; any "
            "member may be left out) or a CFG file. Needed."),
        QStringLiteral("FILE"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Eight test bytes in hexadecimal for the card "
                                                 "lines (default: 11 22 33 44 55 66 77 88)."),
                                  QStringLiteral("HEX"));
    p.addOptions({settingsFile, data});
    MachineOutput machine(QStringLiteral("audit"));
    // The machine output's options have to be registered before parse(), which would otherwise
    // refuse them as unknown.
    machine.addOptions(p);
    p.addPositionalArgument(
        QStringLiteral("PORT"),
        QStringLiteral("A reader's serial port, or tcp://HOST:PORT or rfc2217://HOST:PORT "
                       "for one behind a device server; as many as needed."),
        QStringLiteral("PORT [PORT ...]"));
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    const QStringList ports = p.positionalArguments();
    if (ports.isEmpty())
        return sub.usageError(QStringLiteral("no port named"));
    if (const auto malformed = malformedNetworkPortName(ports))
        return sub.usageError(*malformed);
    if (const auto twice = portNamedTwice(ports))
        return sub.usageError(*twice + QStringLiteral(": port named twice"));
    if (!p.isSet(settingsFile))
        return sub.usageError(QStringLiteral("--settings is needed"));
    // The default takes the same path as a given value, so the jobs get one layout in either case.
    const auto testData =
        testDataText(p.isSet(data) ? p.value(data) : QString::fromLatin1(kDefaultTestData.data()));
    if (!testData)
        return sub.usageError(
            QStringLiteral("--data %1: give up to eight bytes in hexadecimal, such as "
                           "11 22 33 44 55 66 77 88")
                .arg(p.value(data)));
    auto read = readSettingsOption(p.value(settingsFile));
    if (const auto* refusal = std::get_if<QString>(&read))
        return sub.usageError(*refusal);
    // The refusal has returned above, so the patch is what the result holds here; std::get would
    // throw on any other alternative.
    const SettingsPatch onFile = std::get<SettingsPatch>(std::move(read));
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);

    // Each port's thread fills its own slot; the main thread reads them once all are done.
    std::vector<Audited> audited(std::size_t(ports.size()));
    // The jobs share onFile and testData and only read them. The vector already has its full size,
    // so no slot moves while other threads write to theirs.
    const auto job = [&onFile, &testData, &audited](SerialLink& link, const QString& port,
                                                    int index) {
        PortResult r;
        ReaderSession session(link, port);
        // Returning here leaves the slot's read flag false, which puts the port in the "could not
        // be read" line with this text as the reason. A failed read below does the same.
        if (!session.open()) {
            r.text = session.failure();
            return r;
        }
        const auto held = session.read();
        if (!held) {
            r.text = session.failure();
            return r;
        }
        // Only the members the file gives are compared: the others are taken as the reader has
        // them.
        const ReaderSettings wanted = onFile.appliedTo(*held);
        // If the file gives only Wiegand 26 and the reader holds 34, wanted is the reader's own
        // settings with that one member replaced, so just this member can differ.
        auto differences = settingDifferences(*held, wanted, *testData);
        // These facts come from what the reader holds, not from the file, and are filled in for
        // matching and differing readers alike.
        r.facts.versionBefore = versionText(*held);
        r.facts.settingsSha256 = settingsDigest(*held);
        r.facts.differences = differencesJson(differences);
        r.ok = differences.empty();
        r.text = r.ok ? QStringLiteral("matches")
                      : QStringLiteral("differs in ") + differencesText(differences);
        // Must stay the last use of differences: the move empties the list that the facts, the ok
        // flag and the text above are built from.
        audited[std::size_t(index)] = {true, std::move(differences)};
        return r;
    };
    // The index ties a result to its port's name, whatever order the ports finish in.
    const auto results = runOnEveryPort(ports, job, [&](int index, const PortResult& result) {
        machine.add(ports[index], result);
    });
    printGroups(machine.humanStream(stdout), ports, audited, results);
    // ok is true only for a reader that was read and matches, so a single differing or unread port
    // gives exit code 1. The same code results when all match but the report could not be written.
    bool allMatch = true;
    for (const PortResult& r : results)
        allMatch = allMatch && r.ok;
    return allMatch && machine.reportWritten() ? kExitSuccess : kExitPortFailed;
}

} // namespace vantrel::cli
