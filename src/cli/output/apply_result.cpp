#include "cli/output/apply_result.h"

#include "cli/output/firmware_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "texts/port_texts.h"
#include "texts/settings_texts.h"

namespace vantrel::cli {

namespace {

QString settingNames(const std::vector<jobs::SetCommandResult>& commands)
{
    QStringList names;
    for (const jobs::SetCommandResult& command : commands)
        names << q(texts::settingName(command.key));
    return names.join(QStringLiteral(", "));
}

// "2 settings (format Mifare, Wiegand type) written and stored"
QString writtenText(const jobs::ReaderJobOutcome& outcome)
{
    const std::size_t count = outcome.setCommands.size();
    if (count == 0)
        return QStringLiteral("no setting differs");
    return QStringLiteral("%1 written and stored")
        .arg(count == 1 ? QStringLiteral("1 setting (%1)").arg(settingNames(outcome.setCommands))
                        : QStringLiteral("%1 settings (%2)")
                              .arg(count)
                              .arg(settingNames(outcome.setCommands)));
}

PortResult firmwareFailed(const jobs::ReaderJobOutcome& outcome, const InterruptAtEnd& interrupt,
                          PortFacts& facts)
{
    if (interrupt.stopped || outcome.failure.kind == jobs::JobFailure::Kind::Stopped)
        return {false,
                QStringLiteral("stopped (interrupted) during the firmware; the reader waits in "
                               "its boot-loader for a new upload"),
                facts};
    return {false, firmwareFailureText(outcome), facts};
}

PortResult resultOf(const jobs::ReaderJobOutcome& outcome, const ApplyDoor& door,
                    const InterruptAtEnd& interrupt)
{
    using Kind = jobs::JobFailure::Kind;
    const jobs::JobFailure& failure = outcome.failure;
    PortFacts facts;
    const auto failed = [&facts](const QString& text) { return PortResult{false, text, facts}; };
    const QString notChanged =
        QStringLiteral("not changed (interrupted); the reader keeps its firmware and settings");

    // Reading changes nothing on the reader: a door interrupted while it reads has not begun.
    if (!outcome.read)
        return failed(interrupt.interrupted ? notChanged : jobFailureText(failure));
    facts.versionBefore = versionText(*outcome.read);
    const DoorReading reading = readingOf(*outcome.read, *door.group, *door.door, door.testData);
    if (door.dryRun)
        facts.wouldChange = !reading.plan.nothingToDo() || door.unstored;
    if (reading.plan.nothingToDo() && !door.unstored) {
        facts.settingsSha256 = settingsDigest(*outcome.read);
        return {true, QStringLiteral("already matches"), facts};
    }
    // A change a dry run finds is no failure: the door was read and planned.
    if (door.dryRun && reading.plan.nothingToDo())
        return {true, QStringLiteral("would store what the reader holds unstored"), facts};
    if (door.dryRun) {
        facts.differences = differencesJson(reading.differences);
        return {true, QStringLiteral("would get ") + changeText(reading), facts};
    }
    if (failure.kind == Kind::NotBegun)
        return failed(notChanged);
    if (failure.kind == Kind::IntentNotRecorded && !outcome.firmware.begun)
        return failed(jobFailureText(failure));

    if (outcome.firmware.begun) {
        addFirmwareFacts(facts, outcome.firmware);
        if (!outcome.firmware.loaded)
            return firmwareFailed(outcome, interrupt, facts);
        if (!outcome.readAfterFirmware)
            return failed(QStringLiteral("firmware loaded; then ") + jobFailureText(failure));
        if (failure.kind == Kind::OtherVersion)
            return failed(
                QStringLiteral("firmware loaded; the reader then reports version %1, not %2")
                    .arg(q(quotedText(outcome.readAfterFirmware->version)),
                         q(quotedText(failure.versionWanted))));
    }
    // The version the new firmware reported last.
    const auto loaded = [&outcome](const std::optional<ReaderSettings>& read) {
        return outcome.firmware.loaded
                   ? QStringLiteral("firmware %1 loaded; ").arg(q(versionText(*read)))
                   : QString();
    };
    if (failure.kind == Kind::IntentNotRecorded)
        return failed(loaded(outcome.readAfterFirmware) + jobFailureText(failure));
    if (failure.step == jobs::JobStep::Write || failure.step == jobs::JobStep::Store)
        return failed(loaded(outcome.readAfterFirmware) + writingCutText(failure, interrupt));
    const QString written = outcome.setCommands.empty() && door.unstored
                                ? QStringLiteral("stored what the reader held unstored")
                                : writtenText(outcome);
    if (!outcome.readBack)
        return failed(loaded(outcome.readAfterFirmware) + written + QStringLiteral("; verify: ") +
                      jobFailureText(failure));
    facts.versionAfter = versionText(*outcome.readBack);
    facts.settingsSha256 = settingsDigest(*outcome.readBack);
    if (failure.kind == Kind::ReadBackDiffers) {
        facts.differences =
            differencesJson(settingDifferences(*outcome.readBack, *outcome.wanted, door.testData));
        return failed(loaded(outcome.readBack) + written + QStringLiteral("; ") +
                      texts::heldOtherValues(failure.differingKeys));
    }
    return {true, loaded(outcome.readBack) + written + QStringLiteral(", verified"), facts};
}

} // namespace

DoorReading readingOf(const ReaderSettings& held, const SiteGroup& group, const SiteDoor& door,
                      const std::string& testData)
{
    DoorReading reading;
    reading.plan = PlanDoor(held, group, door);
    reading.differences = settingDifferences(held, reading.plan.wanted, testData);
    MarkDoorsOwn(reading.differences, door);
    return reading;
}

QString changeText(const DoorReading& reading)
{
    QStringList parts;
    if (reading.plan.firmware)
        parts << QStringLiteral("firmware %1 -> %2")
                     .arg(q(quotedText(reading.plan.versionHeld)),
                          q(quotedText(reading.plan.versionWanted)));
    for (const SettingDifference& d : reading.differences)
        parts << q(texts::settingName(d.key)) + QStringLiteral(": ") + q(d.held) +
                     QStringLiteral(" -> ") + q(d.wanted) + texts::doorsOwnMark(d.doorsOwn);
    return parts.join(QStringLiteral("; "));
}

PortResult applyPortResult(const DoorEnd& end, const ApplyDoor& door,
                           const InterruptAtEnd& interrupt)
{
    if (end.notStarted)
        return {false, texts::openFailure(*end.notStarted)};
    PortResult result = resultOf(end.outcome, door, interrupt);
    result.facts.durationMs = end.durationMs;
    return result;
}

} // namespace vantrel::cli
