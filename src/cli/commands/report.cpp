// vantrel-cli report: the hand-over report of a site, from its site file and its record:
// one row per door with its latest state, as HTML for people and CSV for spreadsheets;
// or one door's history on the terminal.
#include "cli/commands/commands.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/door_history_lines.h"
#include "cli/output/handover_report.h"
#include "cli/output/lines.h"
#include "cli/output/report_file.h"
#include "core/record_reading.h"

#include "link/file_save.h"
#include "link/record_file.h"
#include "texts/record_texts.h"
#include "texts/site_texts.h"
#include "texts/terminal_escaping.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace vantrel::cli {

namespace {

// Works from a reading already filled from the record and built to keep this door's lines. A door
// without history still ends with the success code: the note goes to stderr, so stdout stays empty
// for whoever parses it.
int printDoorHistory(const RecordReading& reading, const QString& door, bool json)
{
    const auto history = reading.history(door.toStdString());
    if (history.empty())
        printLine(stderr, texts::escapedForTerminal(door) +
                              QStringLiteral(": no command has reached this door"));
    // Entries are printed in the order history() gives them; nothing is sorted here, so the
    // "newest first" of the help text rests on that call.
    for (const DoorHistoryEntry& entry : history) {
        if (json)
            printBytes(QByteArray::fromStdString(jsonLine(doorHistoryJson(entry))));
        else
            printLine(stdout, doorHistoryLine(entry));
    }
    return exitAfterOutput(kExitSuccess);
}

} // namespace

// The checks run from cheap to costly: the options alone, then the site file, the door name, the
// record, and the output last. Everything up to the record returns at its first problem, so a
// mistyped option or an unreadable record leaves older report files untouched.
int runReport(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("report"),
        QStringLiteral("Writes the hand-over report of the site: one row per door with its latest "
                       "state (group, port, firmware version, whether it matched the site at its "
                       "last read and when, its last change, its last result), taken from the site "
                       "file and the site's record. A door read against a site file or group "
                       "settings edited since is \"site changed since its last read\", never "
                       "\"matches\". HTML is one self-contained page, printable on A4, with each "
                       "door's history in an appendix; CSV is RFC 4180 in UTF-8 with a header row. "
                       "--door NAME prints that door's history instead, newest first."),
        kReportExitCodesHelp);
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption htmlOut(
        QStringLiteral("html"),
        QStringLiteral("Write the HTML report to FILE; - for standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption csvOut(
        QStringLiteral("csv"),
        QStringLiteral("Write the CSV report to FILE; - for standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption doorOption(
        QStringLiteral("door"),
        QStringLiteral("Print the door's history on stdout, newest first: one line per record "
                       "line, or with --json the record's lines, each with its line number."),
        QStringLiteral("NAME"));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("With --door: one JSON object per line."));
    p.addOptions({htmlOut, csvOut, doorOption, jsonOption});
    SiteOption siteOption;
    siteOption.addTo(p);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (!p.positionalArguments().isEmpty())
        return sub.usageError(QStringLiteral("report takes no arguments ('%1')")
                                  .arg(p.positionalArguments().front()));
    // Splits the command in two. The three checks that follow leave only --door NAME, with or
    // without --json, or else --html, --csv or both; the code after them relies on this and does
    // not ask again.
    const bool doorHistory = p.isSet(doorOption);
    if (doorHistory && (p.isSet(htmlOut) || p.isSet(csvOut)))
        return sub.usageError(QStringLiteral("--door prints a door's history; give it without "
                                             "--html and --csv"));
    if (!doorHistory && p.isSet(jsonOption))
        return sub.usageError(QStringLiteral("--json goes with --door NAME"));
    if (!doorHistory && !p.isSet(htmlOut) && !p.isSet(csvOut))
        return sub.usageError(QStringLiteral("give --html FILE, --csv FILE or both"));
    // The list holds the options' addresses, so the loop copies neither. An option given as --csv
    // "" counts as set but has an empty value, and the message names it by its first name, here
    // "csv".
    for (const auto* option : {&htmlOut, &csvOut})
        if (p.isSet(*option) && p.value(*option).isEmpty())
            return sub.usageError(
                QStringLiteral("--%1 needs a file name").arg(option->names().front()));
    // Two documents on one stream could not be told apart. One "-" beside a file name, such as
    // --html - --csv doors.csv, passes.
    if (p.isSet(htmlOut) && p.isSet(csvOut) && p.value(htmlOut) == QLatin1String("-") &&
        p.value(csvOut) == QLatin1String("-"))
        return sub.usageError(
            QStringLiteral("--html - and --csv - both want stdout; give one of them a file name"));
    if (const auto failed = siteOption.load(sub, SiteOption::Need::Required))
        return *failed;
    // Dereferenced without a check: the load with Need::Required and its early return must stay
    // ahead of this line.
    const Site& site = *siteOption.site();
    const QString doorName = p.value(doorOption);
    // ResolveTargets runs only to word the refusal. When it reports a fault, that text is shown; a
    // name it accepts, though site.door() knows no such door, gets the general message. Both ways
    // end as a usage error before the record is opened.
    if (doorHistory && site.door(doorName.toStdString()) == nullptr) {
        const auto named = ResolveTargets(site, {doorName.toStdString()});
        if (const auto* fault = std::get_if<TargetFault>(&named))
            return sub.usageError(texts::targetFault(*fault));
        return sub.usageError(
            QStringLiteral("--door takes the name of one door ('%1' is not one)").arg(doorName));
    }

    // No record yet: no command has reached a door. The record is read line by line,
    // however large it has grown; what it holds that is no record line is left out, and
    // said so. Only the lines the output shows are kept whole: a door's history, or the
    // newest of each door's for the page's appendix.
    RecordReading reading(site, doorHistory ? HistoryKeeping{SIZE_MAX, doorName.toStdString()}
                                            : HistoryKeeping{kHandoverHistoryLines, {}});
    const QString recordName = QString::fromStdString(site.record);
    // A record that does not exist is no failure: the reading stays as it was constructed, and the
    // history or report is made from it.
    if (QFileInfo::exists(recordName)) {
        // Local to this block, so the record is closed again before any output is written; what
        // the output needs is in the reading by then.
        QFile recordFile;
        const RecordOpen opened = openRecordForReading(recordFile, recordName);
        // Filled by the line reading, which runs only after a successful open. The message below
        // therefore picks its reason by opened.ok().
        QString why;
        if (!opened.ok() || !readRecordLines(recordFile, reading, &why)) {
            printLine(stderr, texts::escapedForTerminal(
                                  recordName + QStringLiteral(": cannot read the site's record: ") +
                                  (opened.ok() ? why : texts::recordOpenRefusal(opened))));
            // The reading may already hold part of the record here, and a report made from it
            // would show outdated states, so none is written.
            return kExitPortFailed;
        }
        // Skipped lines are only announced on stderr; they do not change the exit code.
        for (const QString& line : texts::recordLinesSkipped(recordName, reading))
            printLine(stderr, line);
    }
    if (doorHistory)
        return printDoorHistory(reading, doorName, p.isSet(jsonOption));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);

    // Moves only from success to failure. If the HTML cannot be saved and the CSV can, the CSV is
    // still written and the command returns kExitPortFailed.
    int result = kExitSuccess;
    const auto write = [&](const QCommandLineOption& option, const QByteArray& bytes) {
        const QString name = p.value(option);
        if (name == QLatin1String("-")) {
            printBytes(bytes);
            return;
        }
        const FileSave saved =
            saveFileReplacing(name, std::string(bytes.constData(), std::size_t(bytes.size())));
        // Asked before ok() so that this case gets its own wording, with the reason completing "it
        // is ...". The arg() applies to the literal alone, not to the joined string, so a file
        // name containing %1 is printed unchanged.
        if (saved.result == FileSave::Result::NotAFile) {
            printLine(stderr, name + QStringLiteral(": not written: it is %1, not a regular file")
                                         .arg(saved.reason));
            result = kExitPortFailed;
        } else if (!saved.ok()) {
            printLine(stderr, name + QStringLiteral(": cannot write the report: ") + saved.reason);
            result = kExitPortFailed;
        }
    };
    if (p.isSet(htmlOut))
        write(htmlOut, handoverHtml(site, reading, now));
    if (p.isSet(csvOut))
        write(csvOut, handoverCsv(site, reading));
    return exitAfterOutput(result);
}

} // namespace vantrel::cli
