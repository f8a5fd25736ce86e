/*
 * Builds the customer's page as one string in memory and returns it as UTF-8. handoverHtml judges
 * the doors once, then writes the group sections into a string of their own and counts standings
 * as it goes, because the summary that stands before them needs those counts. The parts are then
 * joined in page order: facts, summary, runs, groups, appendix. The helpers return either plain
 * text, which has to pass through html() once on its way into the page, or finished markup, which
 * goes in as it is.
 */
#include "cli/output/handover_report.h"

#include "cli/output/handover_style.h"
#include "cli/output/report_words.h"
#include "core/door_standing.h"
#include "texts/record_texts.h"
#include "texts/settings_texts.h"

#include <QFileInfo>
#include <QStringList>

#include <array>
#include <iterator>
#include <map>

namespace vantrel::cli {

namespace {

// Goes through reportText, as the CSV's cells do, so both forms of the report show a stored text
// alike. The result is plain text and still needs html().
QString q(const std::string& utf8)
{
    return reportText(utf8);
}

// Replaces <, >, & and the double quote, but not the single quote, so an attribute that takes a
// value from here must be written in double quotes. Escaping twice would show "&amp;amp;" for a
// plain ampersand.
QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

// Keeps the last part of a path alone, so the folders of the machine that made the report stay off
// the page: "sites/north/a.json" gives "a.json".
QString fileName(const std::string& path)
{
    return QFileInfo(q(path)).fileName();
}

// Every setting a group's settings file (or a door's own settings) gives, in the order of
// writing: key and value.
std::vector<std::pair<std::string, nlohmann::ordered_json>>
givenSettings(const SettingsPatch& settings)
{
    // The patch is laid over default settings because SettingJsonValue reads a key from a full
    // ReaderSettings. The defaults do not reach the result, since the loop takes the patch's own
    // keys alone.
    const ReaderSettings applied = settings.appliedTo(ReaderSettings{});
    std::vector<std::pair<std::string, nlohmann::ordered_json>> out;
    for (const std::string& key : PatchKeys(settings))
        out.emplace_back(key, SettingJsonValue(applied, key));
    return out;
}

// "own settings: format Mifare: %08X; Wiegand type: 34 bits": what a door holds over its
// group's; empty for a door that holds its group's alone.
QString doorsOwnSettings(const SiteDoor* door)
{
    // Null is accepted because handoverHtml passes what a lookup by door name returns; historyRows
    // passes the address of a door it holds.
    if (!door || door->settings.empty())
        return {};
    QStringList parts;
    for (const auto& [key, value] : givenSettings(door->settings))
        parts << q(texts::settingName(key)) + QStringLiteral(": ") + settingValueText(key, value);
    return QStringLiteral("own settings: ") + parts.join(QStringLiteral("; "));
}

// The row's class for the page's colours, in the order of DoorStanding: a door not
// reached and one never reached alike in grey.
QString rowClass(DoorStanding standing)
{
    // The standing's number is the index, so the entries must follow the enum's order. Eight
    // standings share five classes, and kHandoverStyle gives those names their colours.
    static constexpr const char* kRowClasses[] = {"matches", "differs", "changed",   "unknown",
                                                  "differs", "changed", "unreached", "unreached"};
    // Stops the build when the table and the enum differ in length, as long as NeverReached stays
    // the last standing. It cannot see two standings that changed places.
    static_assert(std::size(kRowClasses) == std::size_t(DoorStanding::NeverReached) + 1);
    return QString::fromLatin1(kRowClasses[std::size_t(standing)]);
}

// What the door's last read found, beside a standing that is not its own finding.
QString foundAtLastRead(const DoorState& s)
{
    // s.matches must hold a value here; stateCell calls this for SiteChanged and SiteNotRecorded
    // alone, the standings that rest on an earlier read.
    return *s.matches ? QStringLiteral("matched then") : QStringLiteral("differed then");
}

// Returns finished markup of up to three lines: the standing, a remark for the standings that need
// one, and the time of the read.
QString stateCell(const JudgedDoor& door)
{
    const DoorState& s = door.state;
    const DoorJudgement& j = door.judgement;
    QString cell =
        QStringLiteral("<span class=\"state\">%1</span>").arg(html(standingText(j.standing)));
    // Escapes the text itself, so the calls below hand it plain text.
    const auto beside = [&cell](const QString& text) {
        cell += QStringLiteral("<br><span class=\"beside\">%1</span>").arg(html(text));
    };
    // SiteChanged and SiteNotRecorded say how the door compared when it was read, while
    // Interrupted and NotReached fall back on the last known standing. The others, NeverReached
    // among them, get no remark.
    switch (j.standing) {
    case DoorStanding::SiteChanged:
    case DoorStanding::SiteNotRecorded:
        beside(foundAtLastRead(s));
        break;
    case DoorStanding::Interrupted:
    case DoorStanding::NotReached:
        if (j.lastKnown)
            beside(QStringLiteral("last known: %1").arg(standingText(*j.lastKnown)));
        else
            beside(QStringLiteral("never read"));
        break;
    default:
        break;
    }
    // The time of the read, unless the last result beside it is that read.
    if (!s.readAt.empty() && s.readAt != s.lastTime)
        cell +=
            QStringLiteral("<br><span class=\"when\">read %1</span>").arg(html(timeText(s.readAt)));
    return cell;
}

// Returns plain text such as "2.1 (3 doors), 2.2 (1 door)". Doors with no known version are left
// out, so the counts can add up to less than the number of doors. The map orders versions as text,
// which puts "10" before "9".
QString versionsInUse(const std::vector<JudgedDoor>& doors)
{
    std::map<std::string, int> versions;
    for (const JudgedDoor& d : doors)
        if (!d.state.version.empty())
            ++versions[d.state.version];
    QStringList parts;
    for (const auto& [version, count] : versions)
        parts << QStringLiteral("%1 (%2)").arg(q(version),
                                               count == 1 ? QStringLiteral("1 door")
                                                          : QStringLiteral("%1 doors").arg(count));
    return parts.isEmpty() ? QStringLiteral("none known") : parts.join(QStringLiteral(", "));
}

// Returns finished markup with the digest already escaped, so callers insert it without html().
QString digestText(const std::string& sha256)
{
    return sha256.empty()
               ? QStringLiteral("not known")
               : QStringLiteral("SHA-256 <span class=\"mono\">%1</span>").arg(html(q(sha256)));
}

// Gives the six cells that match the six columns of runsTable; a column added in one place needs
// its partner in the other.
QString runCells(const RecordRun& run)
{
    // A run with one time shows it once. Otherwise mid(11) drops the first 11 characters of the
    // end time, the length of a ten-character date and a separator, so the range reads as a full
    // start and a bare end time. A change to the form timeText gives has to be matched here.
    const QString when = run.firstTime == run.lastTime
                             ? timeText(run.firstTime)
                             : QStringLiteral("%1 – %2").arg(timeText(run.firstTime),
                                                             timeText(run.lastTime).mid(11));
    // The result is already escaped, unlike the command beside it, which is escaped in the call
    // below.
    const auto known = [](const std::string& text) {
        return text.empty() ? QStringLiteral("not recorded") : html(q(text));
    };
    return QStringLiteral("<td>%1</td><td>%2</td><td>%3</td><td>%4</td><td class=\"mono\">%5</td>"
                          "<td>%6</td>")
        .arg(html(when), html(q(run.command)), known(run.user), known(run.host),
             run.run.empty() ? QStringLiteral("-") : html(q(run.run)), QString::number(run.lines));
}

// `count` is an upper limit, and the loop also stops at the end of `runs`, so a list shorter than
// the limit is fine. Rows keep the order of `runs`. The same table serves the first page with a
// limit and the appendix with the full size.
QString runsTable(const std::vector<RecordRun>& runs, std::size_t count)
{
    QString out = QStringLiteral(
        "<table class=\"runs\">\n<colgroup><col style=\"width:33%\"><col style=\"width:14%\">"
        "<col style=\"width:12%\"><col style=\"width:15%\"><col style=\"width:19%\">"
        "<col style=\"width:7%\"></colgroup>\n<tr><th>When</th><th>Command</th><th>User</th>"
        "<th>Host</th><th>Run</th><th>Lines</th></tr>\n");
    for (std::size_t i = 0; i < count && i < runs.size(); ++i)
        out += QStringLiteral("<tr>") + runCells(runs[i]) + QStringLiteral("</tr>\n");
    return out + QStringLiteral("</table>\n");
}

// The rows of one door in the appendix, newest first.
QString historyRows(const SiteDoor& door, const RecordReading& reading)
{
    // These are the lines the reading kept for the door, while `all` below is how many the record
    // has. With 20 in the record and 8 kept, the last row says "and 12 earlier".
    const auto lines = reading.history(door.name);
    const std::int64_t all = reading.historyLines(door.name);
    const QString own = doorsOwnSettings(&door);
    // Each door is a table body of its own within the appendix's single table, opened by a heading
    // row across the six columns.
    QString out =
        QStringLiteral("<tbody id=\"history-%1\"><tr class=\"door\"><th colspan=\"6\">%2"
                       "%3</th></tr>\n")
            .arg(html(q(door.name)), html(q(door.name)),
                 own.isEmpty() ? QString()
                               : QStringLiteral(" <span class=\"own\">%1</span>").arg(html(own)));
    if (lines.empty())
        out += QStringLiteral("<tr><td colspan=\"6\">no command has reached this door</td></tr>\n");
    for (const DoorHistoryEntry& e : lines) {
        const RecordLine& l = e.record;
        // A line without a firmware change passes two empty strings to changesText instead.
        const auto firmware = FirmwareChangeOf(l);
        const QString changes = changesText(l.changes, firmware ? firmware->first : std::string(),
                                            firmware ? firmware->second : std::string());
        const RunIdentity& run = l.identity.run;
        // Without a user the host is left out too, and the cell says "not recorded" rather than
        // "@host".
        const QString who = run.user.empty() ? QStringLiteral("not recorded")
                                             : q(run.user) + QLatin1Char('@') + q(run.host);
        out += QStringLiteral("<tr><td class=\"when\">%1</td><td>%2</td><td>%3</td><td>%4</td>"
                              "<td>%5</td><td>%6</td></tr>\n")
                   .arg(html(timeText(l.time)), QString::number(e.line), html(q(l.command)),
                        html(q(l.result)), changes.isEmpty() ? QStringLiteral("-") : html(changes),
                        html(who));
    }
    if (all > std::int64_t(lines.size()))
        out += QStringLiteral("<tr><td colspan=\"6\" class=\"beside\">and %1 earlier; "
                              "<span class=\"mono\">vantrel-cli report --door %2</span> lists "
                              "them all</td></tr>\n")
                   .arg(QString::number(all - std::int64_t(lines.size())), html(q(door.name)));
    return out + QStringLiteral("</tbody>\n");
}

// The order of the legend, which follows that of the summary's rows. A new standing must be added
// here as well, or its doors would show a state that the legend does not explain.
constexpr std::array kStandings = {DoorStanding::Matches,     DoorStanding::Differs,
                                   DoorStanding::SiteChanged, DoorStanding::SiteNotRecorded,
                                   DoorStanding::Interrupted, DoorStanding::NotStored,
                                   DoorStanding::NotReached,  DoorStanding::NeverReached};

} // namespace

// Everything taken from the site, the record or a reader is escaped before it enters the markup.
// `reading` is expected to be complete, since its states, history, runs and skipped lines are all
// used here.
QByteArray handoverHtml(const Site& site, const RecordReading& reading, const QString& generatedAt)
{
    // The group loop below keeps pointers into this vector, so it must stay unchanged until the
    // sections are written.
    const std::vector<JudgedDoor> doors = JudgeDoors(site, reading.states());
    // The summary counts the rows the group tables show, as they are written.
    std::map<DoorStanding, int> counted;
    // Raised once per door row. A door whose group is not among the site's groups gets no row and
    // is not counted.
    int rowsShown = 0;
    QString groups;
    for (const SiteGroup& group : site.groups) {
        std::vector<const JudgedDoor*> members;
        for (const JudgedDoor& d : doors)
            if (d.state.group == group.name)
                members.push_back(&d);
        // Adds one for each door whose standing is Matches. A door that is NotStored or was not
        // reached does not count as holding the settings.
        int holding = 0;
        for (const JudgedDoor* d : members)
            holding += d->judgement.standing == DoorStanding::Matches;
        // A group without doors is kept from claiming that every door holds: it reads "The site
        // says (0 of 0 doors hold it)".
        const bool everyDoorHolds = !members.empty() && holding == int(members.size());

        groups += QStringLiteral("<section class=\"group\" id=\"group-%1\">\n<h2>Group %2</h2>\n")
                      .arg(html(q(group.name)), html(q(group.name)));
        // The sentence is written in pieces, with the firmware as an optional middle, and closed
        // by the full stop after it.
        groups += QStringLiteral("<p class=\"meta\">Settings from %1, %2")
                      .arg(html(fileName(group.settingsFile)), digestText(group.settingsSha256));
        if (group.firmware)
            groups +=
                QStringLiteral("; firmware %1 (%2)")
                    .arg(html(q(group.firmware->version)), html(fileName(group.firmware->rom)));
        groups += QStringLiteral(".</p>\n");
        const QString holds = everyDoorHolds
                                  ? QStringLiteral("Every door holds")
                                  : QStringLiteral("The site says (%1 of %2 doors hold it)")
                                        .arg(holding)
                                        .arg(members.size());
        // Two settings to a row: a group of every setting stays a few lines high.
        groups += QStringLiteral("<table class=\"settings\">\n<colgroup><col style=\"width:18%\">"
                                 "<col style=\"width:32%\"><col style=\"width:18%\">"
                                 "<col style=\"width:32%\"></colgroup>\n<tr><th colspan=\"4\" "
                                 "class=\"holds\">%1</th></tr>\n")
                      .arg(holds);
        const auto settings = givenSettings(group.settings);
        // Takes the settings in pairs. With five of them the rows start at 0, 2 and 4, and the
        // last row finds no sixth, so two empty cells keep its four columns.
        for (std::size_t i = 0; i < settings.size(); i += 2) {
            groups += QStringLiteral("<tr>");
            for (std::size_t k = i; k < i + 2; ++k) {
                if (k < settings.size())
                    groups +=
                        QStringLiteral("<td>%1</td><td class=\"value\">%2</td>")
                            .arg(html(q(texts::settingName(settings[k].first))),
                                 html(settingValueText(settings[k].first, settings[k].second)));
                else
                    groups += QStringLiteral("<td></td><td></td>");
            }
            groups += QStringLiteral("</tr>\n");
        }
        groups += QStringLiteral("</table>\n");

        // The widths add up to 100% over six columns; the difference row further down spans the
        // same six.
        groups += QStringLiteral(
            "<table class=\"doors\">\n<colgroup><col style=\"width:10%\"><col style=\"width:17%\">"
            "<col style=\"width:8%\"><col style=\"width:13%\"><col style=\"width:33%\">"
            "<col style=\"width:19%\"></colgroup>\n"
            "<tr><th>Door</th><th>Port</th><th>Version</th><th>State</th>"
            "<th>Last change</th><th>Last result</th></tr>\n");
        for (const JudgedDoor* d : members) {
            const DoorState& s = d->state;
            const DoorStanding st = d->judgement.standing;
            // Both counters rise together for each row, so the figures of the standings add up to
            // the figure for Doors.
            ++counted[st];
            ++rowsShown;
            // `change` and `result` are finished markup with their texts escaped inside, as is
            // `doorCell`, so they go into the row below without html().
            const QString change =
                s.changedAt.empty()
                    ? QStringLiteral("none recorded")
                    : QStringLiteral("<span class=\"when\">%1</span><br>%2")
                          .arg(html(timeText(s.changedAt)),
                               html(changesText(s.lastChanges, s.firmwareBefore, s.firmwareAfter)));
            // Tests hasResult rather than an empty text, so a result with no wording still shows
            // its command and time.
            const QString result = s.hasResult
                                       ? QStringLiteral("<span class=\"when\">%1, %2</span><br>%3")
                                             .arg(html(q(s.lastCommand)),
                                                  html(timeText(s.lastTime)), html(q(s.lastResult)))
                                       : QStringLiteral("no command has reached this door");
            // The state names the door, but its own settings are in the site, hence the lookup.
            const QString own = doorsOwnSettings(site.door(s.door));
            const QString doorCell =
                html(q(s.door)) +
                (own.isEmpty()
                     ? QString()
                     : QStringLiteral("<br><span class=\"own\">%1</span>").arg(html(own)));
            // The values go in through one arg call, which fills every place at once. With chained
            // calls a percent sign in a value, as in the format "%08X", could be taken for a place
            // still to be filled.
            groups += QStringLiteral("<tr class=\"%1\" id=\"door-%2\"><td>%3</td><td "
                                     "class=\"port\">%4</td><td>%5</td>"
                                     "<td>%6</td><td>%7</td><td>%8</td></tr>\n")
                          .arg(rowClass(st), html(q(s.door)), doorCell, html(q(s.port)),
                               html(s.version.empty() ? QStringLiteral("-") : q(s.version)),
                               stateCell(*d), change, result);
            // What differs, side by side, across the row's width.
            if (st == DoorStanding::Differs && !s.differences.empty()) {
                // Written for Differs alone: an interrupted door shares that row's colour but gets
                // no comparison.
                QString diff = QStringLiteral(
                    "<table class=\"diff\"><tr><th>Setting</th><th>The reader holds</th>"
                    "<th>The site says</th></tr>");
                for (const RecordDifference& diffed : s.differences)
                    diff += QStringLiteral("<tr><td>%1</td><td class=\"value held\">%2</td>"
                                           "<td class=\"value wanted\">%3</td></tr>")
                                .arg(html(q(texts::settingName(diffed.key))),
                                     html(settingValueText(diffed.key, diffed.held)),
                                     html(settingValueText(diffed.key, diffed.wanted)));
                diff += QStringLiteral("</table>");
                // This second row belongs to the door above it, so it does not raise the counters.
                groups += QStringLiteral("<tr class=\"differs difference\" id=\"differences-%1\">"
                                         "<td colspan=\"6\">%2</td></tr>\n")
                              .arg(html(q(s.door)), diff);
            }
        }
        groups += QStringLiteral("</table>\n</section>\n");
    }

    const RecordOverview& overview = reading.overview();
    QString out;
    // The charset named here has to agree with the toUtf8 at the end; the page's own dashes
    // already need it.
    out +=
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    out += QStringLiteral("<title>%1 — hand-over report</title>\n").arg(html(q(site.name)));
    // The style goes in unescaped, because a browser does not decode entities inside a style
    // element and a selector such as "tr.difference > td" would stop working.
    out += QStringLiteral("<style>") + QString::fromUtf8(kHandoverStyle) +
           QStringLiteral("</style>\n</head>\n<body>\n");
    out += QStringLiteral("<h1>%1</h1>\n").arg(html(q(site.name)));
    out +=
        QStringLiteral(
            "<p class=\"meta\">Hand-over report of the card readers, made %1 from the site file %2 "
            "and its record. Times are UTC.</p>\n")
            .arg(html(timeText(generatedAt.toStdString())), html(fileName(site.file)));
    out += QStringLiteral("<table class=\"facts\" id=\"facts\">\n");
    out += QStringLiteral("<tr><th>Site file</th><td id=\"site-file\">%1, %2</td></tr>\n")
               .arg(html(fileName(site.file)), digestText(site.sha256));
    out += QStringLiteral("<tr><th>Record</th><td>%1, %2</td></tr>\n")
               .arg(html(fileName(site.record)),
                    overview.lines() == 1 ? QStringLiteral("1 line")
                                          : QStringLiteral("%1 lines").arg(overview.lines()));
    // An empty first time means that the record has no line to date the period by. The range is
    // put together as plain text and escaped once as a whole.
    out += QStringLiteral("<tr><th>Period covered</th><td id=\"period\">%1</td></tr>\n")
               .arg(overview.firstTime().empty() ? QStringLiteral("no line yet")
                                                 : html(QStringLiteral("%1 to %2")
                                                            .arg(timeText(overview.firstTime()),
                                                                 timeText(overview.lastTime()))));
    out += QStringLiteral("</table>\n");
    // A record read in full gets no such paragraph. The verb follows the count: "is" for one line,
    // "are" for more.
    if (reading.skippedCount() > 0)
        out += QStringLiteral("<p class=\"meta skipped\" id=\"skipped\">The record's %1 could not "
                              "be read (hand-edited, cut short or of another kind) and %2 left "
                              "out of this report.</p>\n")
                   .arg(html(texts::recordLineNumbers(reading.skipped(), reading.skippedCount())),
                        reading.skippedCount() == 1 ? QStringLiteral("is") : QStringLiteral("are"));

    out += QStringLiteral("<h2>Summary</h2>\n<table class=\"summary\" id=\"summary\">\n");
    // Inserts its arguments as they are, so a caller with text from a reader escapes it first, as
    // the row of firmware versions does.
    const auto summaryRow = [&out](const QString& what, const QString& figure, const QString& id) {
        out += QStringLiteral("<tr><th>%1</th><td class=\"figure\" id=\"%3\">%2</td></tr>\n")
                   .arg(what, figure, id);
    };
    summaryRow(QStringLiteral("Doors"), QString::number(rowsShown), QStringLiteral("doors"));
    // Indexing the map adds a zero for a standing that no row had, so the summary shows 0 instead
    // of dropping the row. This is why `counted` is not const.
    summaryRow(QStringLiteral("Matching the site"), QString::number(counted[DoorStanding::Matches]),
               QStringLiteral("matching"));
    summaryRow(QStringLiteral("Differing from the site"),
               QString::number(counted[DoorStanding::Differs]), QStringLiteral("differing"));
    summaryRow(QStringLiteral("Site changed since their last read"),
               QString::number(counted[DoorStanding::SiteChanged]), QStringLiteral("site-changed"));
    summaryRow(QStringLiteral("Site at their last read unknown"),
               QString::number(counted[DoorStanding::SiteNotRecorded]),
               QStringLiteral("site-unknown"));
    summaryRow(QStringLiteral("Interrupted while being changed"),
               QString::number(counted[DoorStanding::Interrupted]), QStringLiteral("interrupted"));
    summaryRow(QStringLiteral("Matching, not stored"),
               QString::number(counted[DoorStanding::NotStored]), QStringLiteral("not-stored"));
    summaryRow(QStringLiteral("Not reached"), QString::number(counted[DoorStanding::NotReached]),
               QStringLiteral("unreached"));
    summaryRow(QStringLiteral("Never reached"),
               QString::number(counted[DoorStanding::NeverReached]), QStringLiteral("never"));
    summaryRow(QStringLiteral("Firmware versions in use"), html(versionsInUse(doors)),
               QStringLiteral("versions"));
    out += QStringLiteral("</table>\n<dl class=\"legend\">\n");
    // Explains the standings that occur on this page and leaves out those with no row.
    for (const DoorStanding st : kStandings)
        if (counted[st] > 0)
            out += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n")
                       .arg(html(standingText(st)), html(standingMeaning(st)));
    out += QStringLiteral("</dl>\n");

    const std::vector<RecordRun> runs = overview.runs();
    out += QStringLiteral("<h2>Who ran what</h2>\n");
    if (runs.empty())
        out += QStringLiteral("<p class=\"meta\">No command has run under this site yet.</p>\n");
    else
        out += runsTable(runs, kHandoverFirstPageRuns);
    // With 12 runs this says "The newest 8 of 12 runs"; with exactly 8 it says nothing. The
    // promise that the appendix lists them all depends on the same condition further down, so the
    // two must change together.
    if (runs.size() > kHandoverFirstPageRuns)
        out += QStringLiteral("<p class=\"meta\">The newest %1 of %2 runs; the appendix lists "
                              "them all.</p>\n")
                   .arg(kHandoverFirstPageRuns)
                   .arg(runs.size());

    // The sections were written earlier and take their place only here, after the summary that
    // used their counts.
    out += groups;

    out += QStringLiteral("<section class=\"appendix\" id=\"appendix\">\n<h2>Appendix: each "
                          "door's history, newest first</h2>\n");
    // One table holds the history of all doors, so the columns line up from door to door and the
    // heading row is shared.
    out += QStringLiteral(
        "<table class=\"history\">\n<colgroup><col style=\"width:16%\"><col style=\"width:5%\">"
        "<col style=\"width:9%\"><col style=\"width:22%\"><col style=\"width:34%\">"
        "<col style=\"width:14%\"></colgroup>\n<thead><tr><th>When</th><th>Line</th>"
        "<th>Command</th><th>Result</th><th>Changes</th><th>Who</th></tr></thead>\n");
    // Goes through the site's doors in the site's order, not by group, so a door without a line in
    // the record still gets its heading.
    for (const SiteDoor& door : site.doors)
        out += historyRows(door, reading);
    out += QStringLiteral("</table>\n");
    // Repeated in full, newest ones included, when the first page had to cut the list.
    if (runs.size() > kHandoverFirstPageRuns) {
        out += QStringLiteral("<h2>Every run</h2>\n");
        out += runsTable(runs, runs.size());
    }
    out += QStringLiteral("</section>\n</body>\n</html>\n");
    return out.toUtf8();
}

} // namespace vantrel::cli
