/*
 * Turns the end of a reader job into a PortResult: success or not, the words of the result line,
 * and the facts for the JSON line. Reading and writing each have an entry function that first
 * deals with a job that did not start, then judges the outcome and adds the duration.
 * jobFailureText words a failure for both, and writingCutText adds what an unfinished writing
 * leaves on the reader.
 */
#include "cli/output/job_result.h"

#include "cli/output/machine_output.h"
#include "core/format_table.h"
#include "core/settings_differences.h"
#include "texts/port_texts.h"
#include "texts/record_texts.h"
#include "texts/settings_texts.h"

namespace vantrel::cli {

QString jobFailureText(const jobs::JobFailure& failure)
{
    using Kind = jobs::JobFailure::Kind;
    const QString key = QString::fromStdString(failure.key);
    switch (failure.kind) {
    case Kind::PortLost:
        // A telnet server found behind a raw port after the open: refused as at the open.
        if (failure.openFailure.cause == PortOpenFailure::Cause::TelnetOnRawPort)
            return key + QStringLiteral(": ") + texts::openFailure(failure.openFailure);
        return key + QStringLiteral(": ") + texts::portWentAway(failure.lineLoss);
    case Kind::NotAnswered:
        return texts::readNotAnswered();
    // writeProblem must be set for this kind, as it is read without a check.
    case Kind::SettingsRefused:
        return texts::writeProblem(*failure.writeProblem);
    case Kind::NotAcknowledged:
        return texts::notAcknowledged(failure.key, failure.timeout);
    case Kind::IntentNotRecorded:
        return texts::intentNotRecorded();
    case Kind::Stopped:
        // Stopped at a command: it went unacknowledged; before any, the open was stopped.
        if (failure.step == jobs::JobStep::Read || failure.step == jobs::JobStep::ReadBack ||
            failure.step == jobs::JobStep::ReadAfterFirmware)
            return texts::readNotAnswered();
        if (!failure.key.empty())
            return texts::notAcknowledged(failure.key, failure.timeout);
        return texts::openFailure(failure.openFailure);
    // Kinds without a case, such as NotBegun and ReadBackDiffers, would be worded as a failed
    // open, so writeResultOf has branches of its own for them.
    default:
        return texts::openFailure(failure.openFailure);
    }
}

PortResult readPortResult(const DoorEnd& end)
{
    // Returns without a duration, since no job ran.
    if (end.notStarted)
        return {false, texts::openFailure(*end.notStarted)};
    const jobs::ReaderJobOutcome& outcome = end.outcome;
    PortResult result;
    // A job that reports success but carries no reading counts as failed too, because the facts
    // below are all taken from that reading.
    if (!outcome.ok() || !outcome.read) {
        result = {false, jobFailureText(outcome.failure)};
    } else {
        result = {true, QStringLiteral("read")};
        result.facts.versionBefore = versionText(*outcome.read);
        result.facts.settingsSha256 = settingsDigest(*outcome.read);
        result.facts.settings = ToJson(*outcome.read);
    }
    result.facts.durationMs = end.durationMs;
    return result;
}

QString writingCutText(const jobs::JobFailure& failure, const InterruptAtEnd& interrupt)
{
    // A writing refused before anything was sent names no command and leaves the reader as
    // it was.
    if (failure.kind == jobs::JobFailure::Kind::SettingsRefused)
        return jobFailureText(failure);
    // Cut at the store, every set command was acknowledged; before it, only some were.
    const bool atStore = failure.step == jobs::JobStep::Store;
    const QString left = atStore
                             ? QStringLiteral("; the reader holds every new setting, not stored")
                             : QStringLiteral("; the reader holds settings partly written and "
                                              "not stored");
    // Either sign of an interrupt is enough. The text then names the command it stopped at instead
    // of the failure, and ends with the same account of what the reader holds.
    if (interrupt.stopped || failure.kind == jobs::JobFailure::Kind::Stopped)
        return QStringLiteral("stopped (interrupted) at %1")
                   .arg(QString::fromStdString(failure.key)) +
               left;
    return jobFailureText(failure) + left;
}

namespace {

// The checks follow the job's course from reading to read-back, and each one relies on the earlier
// ones having returned. Moving one up could claim a writing that did not take place.
PortResult writeResultOf(const jobs::ReaderJobOutcome& outcome, const InterruptAtEnd& interrupt)
{
    using Kind = jobs::JobFailure::Kind;
    using Step = jobs::JobStep;
    const jobs::JobFailure& failure = outcome.failure;
    PortFacts facts;
    // Holds `facts` by reference and copies it at the call, so a result carries just what was
    // known by that stage.
    const auto failed = [&facts](const QString& text) { return PortResult{false, text, facts}; };
    PortResult notWritten{
        false, QStringLiteral("not written (interrupted); the reader keeps its settings")};

    // Reading changes nothing on the reader: a port interrupted while it reads has not begun.
    if (!outcome.read)
        return interrupt.interrupted ? notWritten : failed(jobFailureText(failure));
    if (failure.kind == Kind::NotBegun)
        return notWritten;
    // Answered before the version is noted, so this result carries no facts from the reading.
    if (failure.kind == Kind::IntentNotRecorded)
        return failed(jobFailureText(failure));
    facts.versionBefore = versionText(*outcome.read);

    if (failure.step == Step::Write || failure.step == Step::Store)
        return failed(writingCutText(failure, interrupt));
    // Without a read-back nothing is known of what the reader holds: no digest claims it.
    if (outcome.readBackLeftOut)
        return failed(QStringLiteral("written and stored; not verified (interrupted)"));
    if (failure.step == Step::ReadBack && !outcome.readBack)
        return failed(QStringLiteral("written and stored; verify: ") + jobFailureText(failure));
    // No failure and no read-back is still a success, but the words leave out "verified" and no
    // digest is given.
    if (!outcome.readBack)
        return {true, QStringLiteral("written and stored"), facts};
    facts.versionAfter = versionText(*outcome.readBack);
    facts.settingsSha256 = settingsDigest(*outcome.readBack);
    if (failure.kind == Kind::ReadBackDiffers) {
        // Compares what the reader holds with what was asked for; `wanted` must be set for this
        // kind. The digest above describes the values held, not the wanted ones.
        facts.differences = differencesJson(
            settingDifferences(*outcome.readBack, *outcome.wanted, std::string(kDefaultTestData)));
        return failed(texts::heldOtherValues(failure.differingKeys));
    }
    return {true, QStringLiteral("written, stored and verified"), facts};
}

} // namespace

// The duration is added here, so the many returns of writeResultOf need not each set it.
PortResult writePortResult(const DoorEnd& end, const InterruptAtEnd& interrupt)
{
    if (end.notStarted)
        return {false, texts::openFailure(*end.notStarted)};
    PortResult result = writeResultOf(end.outcome, interrupt);
    result.facts.durationMs = end.durationMs;
    return result;
}

} // namespace vantrel::cli
