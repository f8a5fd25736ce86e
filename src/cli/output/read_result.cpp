/*
 * Makes a PortResult from the end of one reader's read job: the failure in words, or the version,
 * digest and settings. The duration is added for a job that ran, whether it succeeded or not.
 */
#include "cli/output/read_result.h"

#include "cli/output/texts.h"

namespace vantrel::cli {

namespace {

QString failureText(const jobs::JobFailure& failure)
{
    using Kind = jobs::JobFailure::Kind;
    switch (failure.kind) {
    case Kind::PortLost:
        // A telnet server found behind a raw port after the open: refused as at the open.
        if (failure.openFailure.cause == PortOpenFailure::Cause::TelnetOnRawPort)
            return QString::fromStdString(failure.key) + QStringLiteral(": ") +
                   texts::openFailure(failure.openFailure);
        return QString::fromStdString(failure.key) + QStringLiteral(": ") +
               texts::portWentAway(failure.lineLoss);
    case Kind::NotAnswered:
        return texts::readNotAnswered();
    default:
        // Not opened, or stopped while it opened.
        return texts::openFailure(failure.openFailure);
    }
}

} // namespace

PortResult readPortResult(const DoorEnd& end)
{
    // A job that was not started has no outcome to look at. Its duration stays -1, so the JSON
    // line has none.
    if (end.notStarted)
        return {false, texts::openFailure(*end.notStarted)};
    const jobs::ReaderJobOutcome& outcome = end.outcome;
    PortResult result;
    // An outcome without settings counts as a failure too, since the branch below dereferences
    // outcome.read.
    if (!outcome.ok() || !outcome.read) {
        result = {false, failureText(outcome.failure)};
    } else {
        result = {true, QStringLiteral("read")};
        result.facts.versionBefore = versionText(*outcome.read);
        result.facts.settingsSha256 = settingsDigest(*outcome.read);
        result.facts.settings = ToJson(*outcome.read);
    }
    // Must follow the assignments above, which replace the whole result with its facts.
    result.facts.durationMs = end.durationMs;
    return result;
}

} // namespace vantrel::cli
