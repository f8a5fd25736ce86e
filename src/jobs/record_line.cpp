#include "jobs/record_line.h"

#include "core/site_plan.h"

#include <QDateTime>

namespace vantrel::jobs {

namespace {

// The settings a change was made over: what the firmware that took the writing reported.
const std::optional<ReaderSettings>& readBeforeWriting(const ReaderJobOutcome& outcome)
{
    return outcome.readAfterFirmware ? outcome.readAfterFirmware : outcome.read;
}

std::vector<RecordChange> acknowledgedChanges(const ReaderJobOutcome& outcome)
{
    std::vector<RecordChange> changes;
    if (!outcome.wanted)
        return changes;
    const std::optional<ReaderSettings>& before = readBeforeWriting(outcome);
    for (const SetCommandResult& command : outcome.setCommands) {
        if (!command.acknowledged)
            continue;
        changes.push_back({command.key, before ? SettingJsonValue(*before, command.key) : nullptr,
                           SettingJsonValue(*outcome.wanted, command.key)});
    }
    return changes;
}

// Where the reader stands against what the site says for its door at `held`: its firmware's
// version first, then every setting the door's group or the door itself gives, in the order
// of writing.
std::vector<RecordDifference> differencesFromSite(const ReaderSettings& held,
                                                  const SiteGroup& group, const SiteDoor& door)
{
    const DoorPlan plan = PlanDoor(held, group, door);
    std::vector<RecordDifference> differences;
    if (plan.firmware)
        differences.push_back({"ZVER", VersionUtf8(held), plan.versionWanted});
    for (const std::string& key : plan.settings)
        differences.push_back(
            {key, SettingJsonValue(held, key), SettingJsonValue(plan.wanted, key)});
    return differences;
}

RecordStored storedOf(const ReaderJobOutcome& outcome)
{
    switch (outcome.stored) {
    case Stored::Acknowledged:
        return RecordStored::Yes;
    case Stored::Unknown:
        return RecordStored::Unknown;
    case Stored::CutBefore:
        // Only a set command that went out can have left something unstored.
        return outcome.setCommands.empty() ? RecordStored::NotAsked : RecordStored::No;
    case Stored::NotAsked:
        break;
    }
    return RecordStored::NotAsked;
}

RecordLine subjectLine(const RecordSubject& subject)
{
    RecordLine line;
    line.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    line.command = subject.command;
    if (subject.door) {
        line.door = subject.door->name;
        line.group = subject.door->group;
        if (!subject.door->settings.empty())
            line.doorSettings = PatchJson(subject.door->settings);
    }
    line.port = subject.port;
    line.identity = subject.identity;
    return line;
}

} // namespace

RecordLine IntentLineOf(const ChangeIntent& intent, const RecordSubject& subject)
{
    RecordLine line = subjectLine(subject);
    line.phase = RecordPhase::Intent;
    line.result = subject.result;
    if (intent.held)
        line.versionBefore = VersionUtf8(*intent.held);
    if (intent.wanted)
        for (const std::string& key : intent.keys)
            line.sending.push_back({key,
                                    intent.held ? SettingJsonValue(*intent.held, key) : nullptr,
                                    SettingJsonValue(*intent.wanted, key)});
    if (intent.rom)
        line.firmwareVersion = intent.firmwareVersion;
    return line;
}

RecordLine RecordLineOf(const ReaderJobOutcome& outcome, const RecordSubject& subject,
                        const SiteGroup& group)
{
    RecordLine line = subjectLine(subject);
    line.ok = subject.ok;
    line.result = subject.result;
    line.stored = storedOf(outcome);
    if (outcome.read)
        line.versionBefore = VersionUtf8(*outcome.read);
    // Only a read after the new firmware started tells which version it is.
    const std::optional<ReaderSettings>& afterFirmware =
        outcome.readBack ? outcome.readBack : outcome.readAfterFirmware;
    if (outcome.firmware.loaded && afterFirmware)
        line.versionAfter = VersionUtf8(*afterFirmware);
    line.changes = acknowledgedChanges(outcome);
    if (const std::optional<ReaderSettings>& last = outcome.lastRead()) {
        line.differences =
            differencesFromSite(*last, group, subject.door ? *subject.door : SiteDoor{});
        line.matches = line.differences.empty();
    }
    return line;
}

std::string RecordText(const RecordLine& line, const SettingName& settingName)
{
    return RecordJson(line, settingName)
               .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
           '\n';
}

void AppendDoorLine(RecordLog& log, const ReaderJobOutcome& outcome, const RecordSubject& subject,
                    const SiteGroup& group, const SettingName& settingName,
                    RecordLog::Written written)
{
    log.append(RecordText(RecordLineOf(outcome, subject, group), settingName), std::move(written));
}

} // namespace vantrel::jobs
