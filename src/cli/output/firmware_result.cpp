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

} // namespace vantrel::cli
