/*
 * Words one entry of a door's record, as a line for people or as JSON. The readable line is put
 * together in full and escaped once at its end, so any part added to it must go in before that
 * call.
 */
#include "cli/output/door_history_lines.h"

#include "cli/output/report_words.h"
#include "texts/settings_texts.h"
#include "texts/terminal_escaping.h"

namespace vantrel::cli {

QString doorHistoryLine(const DoorHistoryEntry& entry)
{
    const RecordLine& l = entry.record;
    QString line = QStringLiteral("%1  %2: %3")
                       .arg(timeText(l.time), reportText(l.command), reportText(l.result));
    // Without a firmware change both versions are passed as empty strings, and the changes come
    // from the settings alone.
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
    // Set before the record's keys are merged in, which puts it first in the output.
    o["line"] = entry.line;
    o.update(
        RecordJson(entry.record, [](std::string_view key) { return texts::settingName(key); }));
    return o;
}

} // namespace vantrel::cli
