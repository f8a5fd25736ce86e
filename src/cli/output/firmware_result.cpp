#include "cli/output/firmware_result.h"

namespace vantrel::cli {

QString romRefusalText(RomProblem problem)
{
    switch (problem) {
    case RomProblem::None:
        return {};
    case RomProblem::CannotOpen:
        return QStringLiteral("cannot read the ROM file");
    case RomProblem::TooShort:
        return QStringLiteral("not a ROM file: shorter than its 4-byte length");
    case RomProblem::CountTooSmall:
        return QStringLiteral("not a ROM file: the length at its end is below 4");
    case RomProblem::CountBeyondFile:
        return QStringLiteral("not a ROM file: the length at its end is beyond the file's size");
    case RomProblem::EmptyPayload:
        return QStringLiteral("the ROM file holds no firmware");
    case RomProblem::TooLarge:
        return QStringLiteral("not a ROM file: larger than 16 MiB");
    }
    return {};
}

void addUploadFacts(PortFacts& facts, const UploadOutcome& outcome, int blocks)
{
    facts.blocks = blocks;
    if (outcome.failedBlock >= 0)
        facts.block = outcome.failedBlock + 1;
    else if (outcome.lastAcknowledgedBlock >= 0)
        facts.block = outcome.lastAcknowledgedBlock + 1;
}

} // namespace vantrel::cli
