#include "cli/output/door_history_lines.h"

#include "cli/output/report_words.h"
#include "texts/settings_texts.h"
#include "texts/terminal_escaping.h"

#include <QStringList>

namespace vantrel::cli {

QString doorHistoryLine(const DoorHistoryEntry& entry)
{
    const RecordLine& l = entry.record;
    QString line = QStringLiteral("%1  %2: %3")
                       .arg(timeText(l.time), reportText(l.command), reportText(l.result));
    if (l.phase == RecordPhase::Intent) {
        // What the job was about to send; its outcome, when it has one, is a later line.
        QStringList sending;
        if (!l.firmwareVersion.empty())
            sending << QStringLiteral("firmware %1").arg(reportText(l.firmwareVersion));
        if (const QString settings = changesText(l.sending, {}, {}); !settings.isEmpty())
            sending << settings;
        line = QStringLiteral("%1  %2: began changing the reader")
                   .arg(timeText(l.time), reportText(l.command));
        if (!sending.isEmpty())
            line += QStringLiteral(", sending ") + sending.join(QStringLiteral("; "));
    }
    const auto firmware = FirmwareChangeOf(l);
    const QString changes = changesText(l.changes, firmware ? firmware->first : std::string(),
                                        firmware ? firmware->second : std::string());
    if (!changes.isEmpty())
        line += QStringLiteral("; changed ") + changes;
    const RunIdentity& run = l.identity.run;
    QString where = QStringLiteral("line %1").arg(entry.line);
    if (!run.run.empty())
        where += QStringLiteral("; run %1 by %2 on %3")
                     .arg(reportText(run.run), reportText(run.user), reportText(run.host));
    // The record is a file anyone may have edited: its text never reaches the terminal raw.
    return texts::escapedForTerminal(line + QStringLiteral(" (") + where + QLatin1Char(')'));
}

nlohmann::ordered_json doorHistoryJson(const DoorHistoryEntry& entry)
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["line"] = entry.line;
    o.update(
        RecordJson(entry.record, [](std::string_view key) { return texts::settingName(key); }));
    return o;
}

} // namespace vantrel::cli
