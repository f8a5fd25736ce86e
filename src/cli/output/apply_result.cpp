/*
 * Turns the end of one door's job into the result line and facts that apply prints.
 * applyPortResult answers a port that never opened by itself and hands the rest to resultOf, which
 * follows the job's own order: first read, plan, firmware, read after it, write and store, read
 * back. It returns at the first step that ended the job, with a text that still names what had
 * taken effect before. The plan is made again from the first read by readingOf, whose result also
 * words the dry run.
 */
#include "cli/output/apply_result.h"

#include "cli/output/firmware_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "texts/firmware_texts.h"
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
    // No set command still gives a full sentence: after an upload the line reads "firmware 1.08
    // loaded; no setting differs, verified".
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
    // A stop shows either in the interrupt's state or as the job's own failure kind; both get the
    // same words. The other failures are worded from the boot-loader's side.
    if (interrupt.stopped || outcome.failure.kind == jobs::JobFailure::Kind::Stopped)
        return {false,
                QStringLiteral("stopped (interrupted) during the firmware; the reader waits in "
                               "its boot-loader for a new upload"),
                facts};
    return {false, firmwareFailureText(outcome), facts};
}

// The version as the reader reports it, in the words of a downgrade (as "firmware 1.08
// loaded" says it, without quotes).
QString heldVersion(const vantrel::DoorPlan& plan)
{
    // versionText takes a whole ReaderSettings, so one is made with just its version filled in.
    ReaderSettings held;
    held.version = plan.versionHeld;
    return q(versionText(held));
}

// A door not read. A dry run cannot tell a reader that waits in its boot-loader from one
// that does not answer at all: greeting a boot-loader readies it for blocks, and a running
// firmware keeps the greeting's bytes in front of its next command.
QString unreadText(const jobs::JobFailure& failure, const ApplyDoor& door)
{
    QString text = jobFailureText(failure);
    if (door.dryRun && door.group->firmware && failure.kind == jobs::JobFailure::Kind::NotAnswered)
        text += QStringLiteral("; does not answer; may wait in its boot-loader, where apply "
                               "would load firmware %1")
                    .arg(q(door.group->firmware->version));
    return text;
}

// The order of the checks matters: later ones dereference reads that earlier ones have proved
// present, and each return assumes that the steps before it went through.
PortResult resultOf(const jobs::ReaderJobOutcome& outcome, const ApplyDoor& door,
                    const InterruptAtEnd& interrupt)
{
    using Kind = jobs::JobFailure::Kind;
    const jobs::JobFailure& failure = outcome.failure;
    PortFacts facts;
    // Captures the facts by reference, so each failure carries whatever was filled in up to the
    // moment it is called.
    const auto failed = [&facts](const QString& text) { return PortResult{false, text, facts}; };
    const QString notChanged =
        QStringLiteral("not changed (interrupted); the reader keeps its firmware and settings");

    // Reading changes nothing on the reader: a door interrupted while it reads has not begun.
    if (!outcome.read && !outcome.firmware.bootLoaderSought)
        return failed(interrupt.interrupted ? notChanged : unreadText(failure, door));
    // What the line says before the firmware's outcome.
    QString found;
    // Set only after a first read, which lets the wording of a downgrade below use outcome.read
    // without a check.
    bool downgraded = false;
    if (outcome.read) {
        facts.versionBefore = versionText(*outcome.read);
        const DoorReading reading =
            readingOf(*outcome.read, *door.group, *door.door, door.testData, door.allowDowngrade);
        // A door refused its firmware cannot be planned: a failure, the dry run's too.
        if (reading.plan.downgradeRefused())
            return failed(downgradeRefusedText(reading.plan));
        // A door that matches but may hold unstored settings counts as a change too, since apply
        // would still store them.
        if (door.dryRun)
            facts.wouldChange = !reading.plan.nothingToDo() || door.unstored;
        // The first read is the only one for a matching door, so the digest is taken from it. An
        // unstored door goes on past this return even though its plan is empty.
        if (reading.plan.nothingToDo() && !door.unstored) {
            facts.settingsSha256 = settingsDigest(*outcome.read);
            return {true, QStringLiteral("already matches"), facts};
        }
        // A change a dry run finds is no failure: the door was read and planned.
        if (door.dryRun && reading.plan.nothingToDo())
            return {true, QStringLiteral("would store what the reader holds unstored"), facts};
        // Past this return the run is a real one: the rest of the method tells what was done, not
        // what would be.
        if (door.dryRun) {
            facts.differences = differencesJson(reading.differences);
            return {true, wouldDoText(reading), facts};
        }
        // A newer version gets this far only when the plan did not refuse the downgrade. The flag
        // changes just the wording, and only if the firmware was then loaded.
        downgraded = reading.plan.versionHeldIs == VersionOrder::Newer;
    } else if (failure.step == jobs::JobStep::Read) {
        // Without a read, the first check has let through only doors whose boot-loader was sought,
        // so the text can say that the greeting failed as well.
        return failed(jobFailureText(failure) +
                      QStringLiteral("; no boot-loader answered its greeting either"));
    } else {
        // A stop may come while the greeting waits: only a block sent shows the boot-loader.
        found = outcome.firmware.blocksSent > 0 ? QStringLiteral("found waiting in its "
                                                                 "boot-loader; ")
                                                : QStringLiteral("answered no read; ");
    }
    if (failure.kind == Kind::NotBegun)
        return failed(notChanged);
    // The firmware had not begun, so there is nothing done to report before the failure. The same
    // kind after an upload is handled further down, where the loaded firmware is named first.
    if (failure.kind == Kind::IntentNotRecorded && !outcome.firmware.begun)
        return failed(jobFailureText(failure));

    // Each way the firmware step can end the job returns inside this block. Code after it may rely
    // on either no upload having begun, or one loaded and followed by a read.
    if (outcome.firmware.begun) {
        addFirmwareFacts(facts, outcome.firmware);
        if (!outcome.firmware.loaded) {
            PortResult result = firmwareFailed(outcome, interrupt, facts);
            result.text.prepend(found);
            return result;
        }
        // With no read after the upload there is no reported version to name, so the text says
        // just "firmware loaded".
        if (!outcome.readAfterFirmware)
            return failed(found + QStringLiteral("firmware loaded; then ") +
                          jobFailureText(failure));
        if (failure.kind == Kind::OtherVersion)
            return failed(found + QStringLiteral(
                                      "firmware loaded; the reader then reports version %1, not %2")
                                      .arg(q(quotedText(outcome.readAfterFirmware->version)),
                                           q(quotedText(failure.versionWanted))));
    }
    // The version the new firmware reported last.
    const auto loaded = [&](const std::optional<ReaderSettings>& read) {
        // The read passed in is dereferenced only when firmware was loaded. readAfterFirmware was
        // checked in the block above, and readBack is checked before it is passed; a new caller
        // must keep to this.
        if (!outcome.firmware.loaded)
            return QString();
        // A downgrade needs a first read and a non-empty `found` means there was none, so the two
        // wordings can't compete. Held 1.09 and loaded 1.08 give "firmware downgraded 1.09 ->
        // 1.08; ".
        if (downgraded)
            return QStringLiteral("firmware downgraded %1 -> %2; ")
                .arg(q(versionText(*outcome.read)), q(versionText(*read)));
        if (!found.isEmpty())
            return found +
                   QStringLiteral("firmware %1 loaded (%2); ")
                       .arg(q(versionText(*read)), texts::blockCount(outcome.firmware.blocks));
        return QStringLiteral("firmware %1 loaded; ").arg(q(versionText(*read)));
    };
    // The upload went through but the next step's intent was not recorded: the line must still say
    // that the reader now runs other firmware.
    if (failure.kind == Kind::IntentNotRecorded)
        return failed(loaded(outcome.readAfterFirmware) + jobFailureText(failure));
    // Writing or storing was cut, so there is no read back yet and the version comes from the read
    // after the upload.
    if (failure.step == jobs::JobStep::Write || failure.step == jobs::JobStep::Store)
        return failed(loaded(outcome.readAfterFirmware) + writingCutText(failure, interrupt));
    // A door stored only because of its `unstored` mark has no set commands; "no setting differs"
    // would hide that something was done.
    const QString written = outcome.setCommands.empty() && door.unstored
                                ? QStringLiteral("stored what the reader held unstored")
                                : writtenText(outcome);
    // The settings are already written here, so the failure is put behind them: "1 setting
    // (Wiegand type) written and stored; verify: ..." and the reason.
    if (!outcome.readBack)
        return failed(loaded(outcome.readAfterFirmware) + written + QStringLiteral("; verify: ") +
                      jobFailureText(failure));
    // Taken from the read back before its values are judged, so the facts describe what the reader
    // really holds even when it differs from the plan.
    facts.versionAfter = versionText(*outcome.readBack);
    facts.settingsSha256 = settingsDigest(*outcome.readBack);
    // Compares the read back with what the job wanted, not with the first read, so the facts list
    // just what did not take. This kind of failure needs outcome.wanted to be set.
    if (failure.kind == Kind::ReadBackDiffers) {
        facts.differences =
            differencesJson(settingDifferences(*outcome.readBack, *outcome.wanted, door.testData));
        return failed(loaded(outcome.readBack) + written + QStringLiteral("; ") +
                      texts::heldOtherValues(failure.differingKeys));
    }
    return {true, loaded(outcome.readBack) + written + QStringLiteral(", verified"), facts};
}

} // namespace

// The plan comes first because the differences are taken against the settings it wants, and the
// door's own settings can be marked only once the differences exist.
DoorReading readingOf(const ReaderSettings& held, const SiteGroup& group, const SiteDoor& door,
                      const std::string& testData, bool allowDowngrade)
{
    DoorReading reading;
    reading.plan = PlanDoor(held, group, door, allowDowngrade);
    reading.differences = settingDifferences(held, reading.plan.wanted, testData);
    MarkDoorsOwn(reading.differences, door);
    return reading;
}

// Joins the firmware change, if planned, and then each setting with "; ". A reading with neither
// gives an empty string, which wouldDoText relies on.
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

QString wouldDoText(const DoorReading& reading)
{
    if (reading.plan.versionHeldIs != VersionOrder::Newer || !reading.plan.firmware)
        return QStringLiteral("would get ") + changeText(reading);
    // A copy with the firmware taken out makes changeText return the settings alone; otherwise the
    // version change would be said twice. If no setting differs, the text ends after the versions.
    DoorReading settingsOnly = reading;
    settingsOnly.plan.firmware = false;
    const QString settings = changeText(settingsOnly);
    return QStringLiteral("would downgrade firmware %1 -> %2")
               .arg(heldVersion(reading.plan), q(reading.plan.versionWanted)) +
           (settings.isEmpty() ? QString() : QStringLiteral("; ") + settings);
}

// Meant for a plan that refused its firmware: whatever is not Newer is worded as having no known
// order, which would be untrue of an ordinary upgrade.
QString downgradeRefusedText(const vantrel::DoorPlan& plan)
{
    const QString held = heldVersion(plan);
    const QString wanted = q(plan.versionWanted);
    if (plan.versionHeldIs == VersionOrder::Newer)
        return QStringLiteral("firmware %1 is newer than the group's %2; not downgraded without "
                              "--allow-downgrade")
            .arg(held, wanted);
    return QStringLiteral("firmware %1 has no known order against the group's %2; not loaded "
                          "without --allow-downgrade")
        .arg(held, wanted);
}

PortResult applyPortResult(const DoorEnd& end, const ApplyDoor& door,
                           const InterruptAtEnd& interrupt)
{
    // The job never ran, so its outcome is not looked at and no duration is reported.
    if (end.notStarted)
        return {false, texts::openFailure(*end.notStarted)};
    PortResult result = resultOf(end.outcome, door, interrupt);
    result.facts.durationMs = end.durationMs;
    return result;
}

} // namespace vantrel::cli
