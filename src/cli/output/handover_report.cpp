#include "cli/output/handover_report.h"

#include "cli/output/lines.h"
#include "texts/record_texts.h"
#include "texts/settings_texts.h"

#include <QFileInfo>
#include <QStringList>

#include <map>

namespace vantrel::cli {

namespace {

QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

// A setting's value as a person reads it.
QString valueText(std::string_view key, const nlohmann::ordered_json& value)
{
    if (value.is_null())
        return QStringLiteral("-");
    if (key == "ZDIR" && value.is_string())
        return value.get<std::string>() == "1" ? QStringLiteral("on") : QStringLiteral("off");
    if (key == "ZWGD" && value.is_number())
        return QStringLiteral("%1 bits").arg(value.get<int>());
    if (value.is_string())
        return value.get<std::string>().empty() ? QStringLiteral("(empty)")
                                                : q(value.get<std::string>());
    return q(value.dump());
}

// Every setting a group's settings file gives, in the order of writing: key and value.
std::vector<std::pair<std::string, nlohmann::ordered_json>> groupSettings(const SiteGroup& group)
{
    const ReaderSettings applied = group.settings.appliedTo(ReaderSettings{});
    std::vector<std::string> keys;
    for (const auto& [key, value] : PatchTexts(group.settings))
        if (key != "ZNOC" && key != "ZBOR")
            keys.push_back(key);
    if (group.settings.noCard)
        keys.push_back("ZNOC");
    if (group.settings.wiegandBits)
        keys.push_back("ZWGD");
    if (group.settings.compatibility)
        keys.push_back("ZDIR");
    if (group.settings.byteOrder)
        keys.push_back("ZBOR");
    std::vector<std::pair<std::string, nlohmann::ordered_json>> out;
    out.reserve(keys.size());
    for (const std::string& key : keys)
        out.emplace_back(key, SettingJsonValue(applied, key));
    return out;
}

// "2026-12-14T09:12:03.114Z" as a person reads it: "2026-12-14 09:12:03" (UTC, as the
// page says once).
QString timeText(const std::string& iso)
{
    QString text = q(iso);
    if (text.size() >= 19 && text[10] == QLatin1Char('T'))
        return text.left(10) + QLatin1Char(' ') + text.mid(11, 8);
    return text;
}

enum class Standing { Matches, Differs, NotReached };

Standing standingOf(const DoorState& s)
{
    if (!s.matches)
        return Standing::NotReached;
    return *s.matches ? Standing::Matches : Standing::Differs;
}

QString standingText(const DoorState& s)
{
    switch (standingOf(s)) {
    case Standing::Matches:
        return QStringLiteral("matches");
    case Standing::Differs:
        return QStringLiteral("differs");
    case Standing::NotReached:
        return s.hasResult ? QStringLiteral("not reached") : QStringLiteral("never reached");
    }
    return {};
}

// "firmware 1.06 → 1.07; format Mifare: "M:%08X" → "%08X""
QString changeText(const DoorState& s)
{
    QStringList parts;
    if (!s.firmwareAfter.empty())
        parts << QStringLiteral("firmware %1 → %2").arg(q(s.firmwareBefore), q(s.firmwareAfter));
    for (const RecordChange& c : s.lastChanges)
        parts << QStringLiteral("%1: %2 → %3")
                     .arg(q(texts::settingName(c.key)), valueText(c.key, c.before),
                          valueText(c.key, c.after));
    return parts.join(QStringLiteral("; "));
}

QString versionsInUse(const std::vector<DoorState>& states)
{
    std::map<std::string, int> versions;
    for (const DoorState& s : states)
        if (!s.version.empty())
            ++versions[s.version];
    QStringList parts;
    for (const auto& [version, count] : versions)
        parts << QStringLiteral("%1 (%2)").arg(q(version),
                                               count == 1 ? QStringLiteral("1 door")
                                                          : QStringLiteral("%1 doors").arg(count));
    return parts.isEmpty() ? QStringLiteral("none known") : parts.join(QStringLiteral(", "));
}

const char kStyle[] = R"(
@page { size: A4; margin: 14mm 12mm; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 9.5pt; color: #111; margin: 0 auto; max-width: 186mm; }
h1 { font-size: 16pt; margin: 0 0 2pt; }
h2 { font-size: 12pt; margin: 14pt 0 4pt; break-after: avoid; page-break-after: avoid; }
p.meta { color: #444; margin: 0 0 8pt; }
table { border-collapse: collapse; width: 100%; margin: 0 0 6pt; }
table.doors { table-layout: fixed; }
th, td { border: 0.5pt solid #888; padding: 2pt 4pt; text-align: left; vertical-align: top; }
th { background: #e8e8e8; }
tr { break-inside: avoid; page-break-inside: avoid; }
td.port, td.value { font-family: "DejaVu Sans Mono", monospace; font-size: 8.5pt; overflow-wrap: anywhere; }
.when { color: #444; font-size: 8.5pt; }
table.summary { width: auto; }
table.summary td.figure { text-align: right; font-weight: bold; }
tr.differs td { background: #fdeaea; }
tr.difference > td { padding: 0 4pt 4pt 24pt; }
tr.unreached td { background: #f3f3f3; color: #555; }
span.state { font-weight: bold; }
tr.matches span.state { color: #17612a; }
tr.differs span.state { color: #a11212; }
table.diff { margin: 3pt 0 0; width: auto; min-width: 60%; }
table.diff th, table.diff td { font-size: 8.5pt; }
td.held { background: #f9d0d0; }
td.wanted { background: #d7efdc; }
)";

} // namespace

QByteArray handoverHtml(const Site& site, const std::vector<DoorState>& states,
                        const QString& generatedAt, const RecordReading& reading)
{
    int matching = 0;
    int differing = 0;
    int unreached = 0;
    for (const DoorState& s : states) {
        const Standing st = standingOf(s);
        matching += st == Standing::Matches;
        differing += st == Standing::Differs;
        unreached += st == Standing::NotReached;
    }
    QString out;
    out +=
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    out += QStringLiteral("<title>%1 — hand-over report</title>\n").arg(html(q(site.name)));
    out += QStringLiteral("<style>") + QString::fromUtf8(kStyle) +
           QStringLiteral("</style>\n</head>\n<body>\n");
    out += QStringLiteral("<h1>%1</h1>\n").arg(html(q(site.name)));
    out +=
        QStringLiteral(
            "<p class=\"meta\">Hand-over report of the card readers, made %1 from the site file %2 "
            "and its record. Times are UTC.</p>\n")
            .arg(html(timeText(generatedAt.toStdString())),
                 html(QFileInfo(q(site.file)).fileName()));
    if (reading.skippedCount() > 0)
        out += QStringLiteral("<p class=\"meta skipped\" id=\"skipped\">The record's %1 could not "
                              "be read (hand-edited, cut short or of another kind) and %2 left "
                              "out of this report.</p>\n")
                   .arg(html(texts::recordLineNumbers(reading.skipped(), reading.skippedCount())),
                        reading.skippedCount() == 1 ? QStringLiteral("is") : QStringLiteral("are"));

    out += QStringLiteral("<h2>Summary</h2>\n<table class=\"summary\" id=\"summary\">\n");
    const auto summaryRow = [&out](const QString& what, const QString& figure, const QString& id) {
        out += QStringLiteral("<tr><th>%1</th><td class=\"figure\" id=\"%3\">%2</td></tr>\n")
                   .arg(what, figure, id);
    };
    summaryRow(QStringLiteral("Doors"), QString::number(states.size()), QStringLiteral("doors"));
    summaryRow(QStringLiteral("Matching the site"), QString::number(matching),
               QStringLiteral("matching"));
    summaryRow(QStringLiteral("Differing from the site"), QString::number(differing),
               QStringLiteral("differing"));
    summaryRow(QStringLiteral("Not reached"), QString::number(unreached),
               QStringLiteral("unreached"));
    summaryRow(QStringLiteral("Firmware versions in use"), html(versionsInUse(states)),
               QStringLiteral("versions"));
    out += QStringLiteral("</table>\n");

    for (const SiteGroup& group : site.groups) {
        out += QStringLiteral("<section class=\"group\" id=\"group-%1\">\n<h2>Group %2</h2>\n")
                   .arg(html(q(group.name)), html(q(group.name)));
        out += QStringLiteral("<p class=\"meta\">Settings from %1")
                   .arg(html(QFileInfo(q(group.settingsFile)).fileName()));
        if (group.firmware)
            out += QStringLiteral("; firmware %1 (%2)")
                       .arg(html(q(group.firmware->version)),
                            html(QFileInfo(q(group.firmware->rom)).fileName()));
        out += QStringLiteral(".</p>\n<table class=\"settings\">\n<tr><th>Setting</th><th>Every "
                              "door holds</th></tr>\n");
        for (const auto& [key, value] : groupSettings(group))
            out += QStringLiteral("<tr><td>%1</td><td class=\"value\">%2</td></tr>\n")
                       .arg(html(q(texts::settingName(key))), html(valueText(key, value)));
        out += QStringLiteral("</table>\n");

        out += QStringLiteral(
            "<table class=\"doors\">\n<colgroup><col style=\"width:14%\"><col style=\"width:24%\">"
            "<col style=\"width:10%\"><col style=\"width:14%\"><col style=\"width:19%\">"
            "<col style=\"width:19%\"></colgroup>\n"
            "<tr><th>Door</th><th>Port</th><th>Version</th><th>At its last read</th>"
            "<th>Last change</th><th>Last result</th></tr>\n");
        for (const DoorState& s : states) {
            if (s.group != group.name)
                continue;
            const Standing st = standingOf(s);
            const QString rowClass = st == Standing::Matches   ? QStringLiteral("matches")
                                     : st == Standing::Differs ? QStringLiteral("differs")
                                                               : QStringLiteral("unreached");
            QString state =
                QStringLiteral("<span class=\"state\">%1</span>").arg(html(standingText(s)));
            if (!s.readAt.empty())
                state += QStringLiteral("<br><span class=\"when\">%1</span>")
                             .arg(html(timeText(s.readAt)));
            const QString change = s.changedAt.empty()
                                       ? QStringLiteral("none recorded")
                                       : QStringLiteral("<span class=\"when\">%1</span><br>%2")
                                             .arg(html(timeText(s.changedAt)), html(changeText(s)));
            const QString result = s.hasResult
                                       ? QStringLiteral("<span class=\"when\">%1, %2</span><br>%3")
                                             .arg(html(q(s.lastCommand)),
                                                  html(timeText(s.lastTime)), html(q(s.lastResult)))
                                       : QStringLiteral("no command has reached this door");
            out += QStringLiteral("<tr class=\"%1\" id=\"door-%2\"><td>%3</td><td "
                                  "class=\"port\">%4</td><td>%5</td>"
                                  "<td>%6</td><td>%7</td><td>%8</td></tr>\n")
                       .arg(rowClass, html(q(s.door)), html(q(s.door)), html(q(s.port)),
                            html(s.version.empty() ? QStringLiteral("-") : q(s.version)), state,
                            change, result);
            // What differs, side by side, across the row's width.
            if (st == Standing::Differs && !s.differences.empty()) {
                QString diff = QStringLiteral(
                    "<table class=\"diff\"><tr><th>Setting</th><th>The reader holds</th>"
                    "<th>The site says</th></tr>");
                for (const RecordDifference& d : s.differences) {
                    const QString name = q(texts::settingName(d.key));
                    diff += QStringLiteral("<tr><td>%1</td><td class=\"value held\">%2</td>"
                                           "<td class=\"value wanted\">%3</td></tr>")
                                .arg(html(name), html(valueText(d.key, d.held)),
                                     html(valueText(d.key, d.wanted)));
                }
                diff += QStringLiteral("</table>");
                out += QStringLiteral("<tr class=\"differs difference\" id=\"differences-%1\"><td "
                                      "colspan=\"6\">%2</td></tr>\n")
                           .arg(html(q(s.door)), diff);
            }
        }
        out += QStringLiteral("</table>\n</section>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

namespace {

// A field as RFC 4180 writes it: in double quotes (a quote doubled) when it holds a comma,
// a quote, CR or LF, or starts or ends with a blank. Text that came from a reader or a
// site file and would start a formula in a spreadsheet (=HYPERLINK(...), =cmd|...) gets a
// leading ' first, which spreadsheets take as "this is text" and do not show.
QString csvField(const QString& field)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    const QString text = !field.isEmpty() && kFormulaStarts.contains(field.front())
                             ? QLatin1Char('\'') + field
                             : field;
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
                       text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quote)
        return text;
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

} // namespace

QByteArray handoverCsv(const Site&, const std::vector<DoorState>& states)
{
    QStringList rows;
    QStringList header;
    for (const char* column : kHandoverCsvColumns)
        header << QString::fromLatin1(column);
    rows << header.join(QLatin1Char(','));
    for (const DoorState& s : states) {
        const QStringList fields = {q(s.door),        q(s.group),      q(s.port),
                                    q(s.version),     standingText(s), q(s.readAt),
                                    changeText(s),    q(s.changedAt),  q(s.lastResult),
                                    q(s.lastCommand), q(s.lastTime)};
        QStringList cells;
        for (const QString& f : fields)
            cells << csvField(f);
        rows << cells.join(QLatin1Char(','));
    }
    return (rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace vantrel::cli
