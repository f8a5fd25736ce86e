#include "cli/output/firmware_result.h"

namespace vantrel::cli {

void addUploadFacts(PortFacts& facts, const UploadOutcome& outcome, int blocks)
{
    facts.blocks = blocks;
    // Loaded: every frame went out, the closing short one among them.
    if (outcome.result == kUploadDone)
        facts.block = blocks;
    else if (outcome.failedBlock >= 0)
        facts.block = outcome.failedBlock + 1;
    else if (outcome.lastAcknowledgedBlock >= 0)
        facts.block = outcome.lastAcknowledgedBlock + 1;
}

UploadOutcome uploadOutcomeOf(const jobs::ReaderJobOutcome& outcome)
{
    using Kind = jobs::JobFailure::Kind;
    const jobs::FirmwareFacts& facts = outcome.firmware;
    UploadOutcome upload;
    upload.failedBlock = facts.failedBlock;
    // Blocks are sent and acknowledged in their order, from 0.
    upload.lastAcknowledgedBlock = facts.blocksAcknowledged - 1;
    upload.greetingAnsweredLate = facts.greetingAnsweredLate;
    upload.romProblem = outcome.failure.romProblem;
    if (facts.loaded)
        return upload;
    switch (outcome.failure.kind) {
    case Kind::RomRefused:
        upload.result = kUploadRomRefused;
        break;
    case Kind::PortNotOpened:
        upload.result = kUploadPortNotOpened;
        break;
    case Kind::NoBootLoader:
        upload.result = kUploadNoBootLoader;
        break;
    default:
        upload.result = kUploadBlockNotAcknowledged;
        upload.portLost = outcome.failure.kind == Kind::PortLost;
        break;
    }
    return upload;
}

} // namespace vantrel::cli
