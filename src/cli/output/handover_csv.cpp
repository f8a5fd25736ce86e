#include "cli/output/handover_report.h"

#include "cli/output/report_words.h"

#include <QStringList>

namespace vantrel::cli {

namespace {

// A field as RFC 4180 writes it: in double quotes (a quote doubled) when it holds a comma,
// a quote, CR or LF, or starts or ends with a blank. Text that came from a reader or a
// site file and would start a formula in a spreadsheet (=HYPERLINK(...), =cmd|...) gets a
// leading ' first, which spreadsheets take as "this is text" and do not show.
QString csvField(const QString& field)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    QString text = !field.isEmpty() && kFormulaStarts.contains(field.front())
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

QByteArray handoverCsv(const Site& site, const RecordReading& reading)
{
    QStringList rows;
    QStringList header;
    for (const char* column : kHandoverCsvColumns)
        header << QString::fromLatin1(column);
    rows << header.join(QLatin1Char(','));
    for (const JudgedDoor& door : JudgeDoors(site, reading.states())) {
        const DoorState& s = door.state;
        const DoorJudgement& j = door.judgement;
        // What the latest read found, judged: the state itself unless the door was not
        // reached since.
        const QString lastKnown = j.lastKnown ? standingText(*j.lastKnown)
                                  : s.matches ? standingText(j.standing)
                                              : QString();
        const QString matchedThen =
            s.matches ? (*s.matches ? QStringLiteral("true") : QStringLiteral("false")) : QString();
        const QStringList fields = {reportText(s.door),
                                    reportText(s.group),
                                    reportText(s.port),
                                    reportText(s.version),
                                    standingText(j.standing),
                                    reportText(s.readAt),
                                    changesText(s.lastChanges, s.firmwareBefore, s.firmwareAfter),
                                    reportText(s.changedAt),
                                    reportText(s.lastResult),
                                    reportText(s.lastCommand),
                                    reportText(s.lastTime),
                                    lastKnown,
                                    matchedThen};
        QStringList cells;
        for (const QString& f : fields)
            cells << csvField(f);
        rows << cells.join(QLatin1Char(','));
    }
    return (rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace vantrel::cli
