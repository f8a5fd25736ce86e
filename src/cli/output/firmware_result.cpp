/*
 * Turns the end of a firmware upload into a result line and the block numbers reported with it.
 * flashPortResult covers the flash command from the port's opening to its last block.
 * firmwareFailureText and addFirmwareFacts are also what apply uses, so a change to either shows
 * in both commands. Block indexes count from 0 inside the outcome and from 1 in the facts.
 */
#include "cli/output/firmware_result.h"

#include "cli/output/job_result.h"
#include "texts/firmware_texts.h"
#include "texts/port_texts.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// The upload's end as the boot-loader's words name it.
UploadOutcome uploadEnd(const jobs::ReaderJobOutcome& outcome)
{
    using Kind = jobs::JobFailure::Kind;
    const jobs::JobFailure& failure = outcome.failure;
    UploadOutcome upload;
    upload.failedBlock = outcome.firmware.failedBlock;
    // Turns a count into an index: 5 blocks acknowledged make 4 the last one, and none makes it
    // -1.
    upload.lastAcknowledgedBlock = outcome.firmware.blocksAcknowledged - 1;
    upload.greetingAnsweredLate = outcome.firmware.greetingAnsweredLate;
    upload.romProblem = failure.romProblem;
    switch (failure.kind) {
    case Kind::None:
        upload.result = kUploadDone;
        break;
    case Kind::RomRefused:
        upload.result = kUploadRomRefused;
        break;
    case Kind::PortNotOpened:
        upload.result = kUploadPortNotOpened;
        break;
    case Kind::NoBootLoader:
        upload.result = kUploadNoBootLoader;
        break;
    // Each remaining kind is told as a block not acknowledged, with portLost setting a vanished
    // port apart from a silent reader.
    default:
        upload.result = kUploadBlockNotAcknowledged;
        upload.portLost = failure.kind == Kind::PortLost;
        break;
    }
    return upload;
}

PortResult flashResultOf(const jobs::ReaderJobOutcome& outcome, const InterruptAtEnd& interrupt)
{
    using Kind = jobs::JobFailure::Kind;
    const jobs::JobFailure& failure = outcome.failure;
    const int blocks = outcome.firmware.blocks;
    PortResult notStarted{
        false, QStringLiteral("not started (interrupted); the reader runs its firmware as before")};
    if (failure.kind == Kind::NotBegun)
        return notStarted;
    if (failure.kind == Kind::IntentNotRecorded)
        return {false, jobFailureText(failure)};
    // Nothing was sent and the cause is either the interrupt or the port. The earlier returns have
    // already taken out the other reasons for not beginning.
    if (!outcome.firmware.begun)
        return interrupt.interrupted ? notStarted
                                     : PortResult{false, texts::openFailure(failure.openFailure)};
    PortFacts facts;
    if (outcome.ok()) {
        addFirmwareFacts(facts, outcome.firmware);
        return {true, texts::firmwareLoaded(blocks), facts};
    }
    // Checked after success, so an interrupt that came too late to stop the upload doesn't turn a
    // loaded firmware into a failure.
    if (interrupt.stopped) {
        facts.blocks = blocks;
        const int failedBlock = outcome.firmware.failedBlock;
        if (failedBlock < 0)
            return {false,
                    QStringLiteral("stopped (interrupted) before the first block; the reader "
                                   "may wait in its boot-loader for a new upload"),
                    facts};
        // Counted from 1 and capped at the total: with 20 blocks, a stop at index 6 reports 7 and
        // one at index 20 reports 20.
        facts.block = std::min(failedBlock + 1, blocks);
        return {false,
                QStringLiteral("stopped (interrupted) at %1; the reader waits in its "
                               "boot-loader for a new upload")
                    .arg(texts::blockOf(failedBlock, blocks)),
                facts};
    }
    // A telnet server found behind a raw name during the upload: refused as at the open.
    if (failure.openFailure.cause == PortOpenFailure::Cause::TelnetOnRawPort)
        return {false, texts::openFailure(failure.openFailure)};
    addFirmwareFacts(facts, outcome.firmware);
    QString text = firmwareFailureText(outcome);
    // The boot-loader's words don't say why the port failed to open, so the reason follows in
    // brackets.
    if (failure.kind == Kind::PortNotOpened)
        text += QStringLiteral(" (") + texts::openFailure(failure.openFailure) + QLatin1Char(')');
    return {false, text, facts};
}

} // namespace

// Gives the furthest block known: all when loaded, else the one that failed, else the number
// acknowledged. If none of these applies, `block` is left as it was.
void addFirmwareFacts(PortFacts& facts, const jobs::FirmwareFacts& firmware)
{
    if (!firmware.begun)
        return;
    facts.blocks = firmware.blocks;
    // Loaded: every frame went out, the closing short one among them.
    if (firmware.loaded)
        facts.block = firmware.blocks;
    else if (firmware.failedBlock >= 0)
        facts.block = firmware.failedBlock + 1;
    else if (firmware.blocksAcknowledged > 0)
        facts.block = firmware.blocksAcknowledged;
}

QString firmwareFailureText(const jobs::ReaderJobOutcome& outcome)
{
    return texts::uploadFailure(uploadEnd(outcome), outcome.firmware.blocks);
}

// A port that did not open has no upload to word; the duration is added only for a job that ran.
PortResult flashPortResult(const DoorEnd& end, const InterruptAtEnd& interrupt)
{
    if (end.notStarted)
        return {false, texts::openFailure(*end.notStarted)};
    PortResult result = flashResultOf(end.outcome, interrupt);
    result.facts.durationMs = end.durationMs;
    return result;
}

} // namespace vantrel::cli
