/*
 * Turns the results of checking a ROM file and uploading it into English text, keeping no state
 * between calls. uploadFailure has the widest reach: it chooses by the upload's result and takes
 * wording from romProblem, firmwareLoaded and blockOf, so a refused file reads the same wherever
 * it is reported. Failed blocks come in counted from 0 and are shown counted from 1.
 */
#include "texts/firmware_texts.h"

#include "texts/port_texts.h"
#include "texts/text_pieces.h"

#include "core/time_left.h"

#include <algorithm>

namespace vantrel::texts {

using pieces::milliseconds;

QString romProblem(RomProblem problem)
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
        return QStringLiteral("not a ROM file: larger than %1 MiB")
            .arg(kMaxRomFileSize / (std::size_t{1024} * 1024));
    }
    return {};
}

QString romLayout(const RomLayout& layout)
{
    // Two whole blocks and a remainder of 10 give "3 blocks (2 of 256 bytes, then 10 bytes)": the
    // short block adds one to the count. An image smaller than one whole block is just "1 block",
    // as the sentence already gives its size.
    QString blocks;
    if (layout.wholeBlocks == 0)
        blocks = QStringLiteral("1 block");
    else if (layout.remainder == 0)
        blocks = QStringLiteral("%1 of %2 bytes")
                     .arg(blockCount(int(layout.wholeBlocks)))
                     .arg(kRomBlockSize);
    else
        blocks = QStringLiteral("%1 blocks (%2 of %3 bytes, then %4 bytes)")
                     .arg(layout.wholeBlocks + 1)
                     .arg(layout.wholeBlocks)
                     .arg(kRomBlockSize)
                     .arg(layout.remainder);
    QString text = QStringLiteral("a firmware image of %1 bytes in %2; the length at the end, %3, "
                                  "fits the file (%4 bytes)")
                       .arg(layout.payloadSize)
                       .arg(blocks)
                       .arg(layout.count)
                       .arg(layout.fileSize);
    if (layout.payloadOffset > 0)
        text += QStringLiteral("; the %1 bytes before the image are not read")
                    .arg(layout.payloadOffset);
    return text;
}

QString blockCount(int count)
{
    return count == 1 ? QStringLiteral("1 block") : QStringLiteral("%1 blocks").arg(count);
}

QString blockOf(int failedBlock, int blocks)
{
    // Index 2 of 20 gives "block 3 of 20"; index 20 lies past the last block and means the closing
    // frame.
    if (failedBlock >= blocks)
        return QStringLiteral("the closing frame after block %1 of %1").arg(blocks);
    return QStringLiteral("block %1 of %2").arg(failedBlock + 1).arg(blocks);
}

QString firmwareLoaded(int blocks)
{
    return QStringLiteral("firmware loaded (%1)").arg(blockCount(blocks));
}

QString uploadFailure(const UploadOutcome& outcome, int blocks)
{
    switch (outcome.result) {
    case kUploadDone:
        return firmwareLoaded(blocks);
    case kUploadPortNotOpened:
        return QStringLiteral("PROG: cannot open the port again for the boot-loader");
    case kUploadRomRefused:
        return romProblem(outcome.romProblem);
    case kUploadNoBootLoader:
        // A late answer is told apart from silence because the advice differs: the reader is
        // already in its boot-loader and can be flashed again.
        if (outcome.greetingAnsweredLate)
            return QStringLiteral(
                       "PROG: the boot-loader answered, but later than the %1 attempts of %2 ms "
                       "allowed; the reader waits in its boot-loader: flash again "
                       "(rfc2217:// measures the real round trip)")
                .arg(kBootGreetingAttempts)
                .arg(kBootGreetingTimeout.count());
        return QStringLiteral("PROG: no ASK106 from the boot-loader in %1 attempts of %2 ms")
            .arg(kBootGreetingAttempts)
            .arg(kBootGreetingTimeout.count());
    case kUploadBlockNotAcknowledged:
        // The lost port is tested first, so that it is not reported as a missing acknowledgement.
        if (outcome.portLost)
            return blockOf(outcome.failedBlock, blocks) + QStringLiteral(": ") + portWentAway() +
                   QStringLiteral("; the reader waits in its boot-loader for a new upload");
        return blockOf(outcome.failedBlock, blocks) + QStringLiteral(": no ASK106 within ") +
               milliseconds(kBlockTimeout);
    }
    // A result without a case above shows its number instead of an empty text.
    return QStringLiteral("the upload ended with result %1").arg(outcome.result);
}

QString firmwareProgress(int done, int blocks, std::chrono::milliseconds elapsed)
{
    // 25 of 114 gives 2500 / 114 = 21%, rounded down, so 100% is not shown before the last block
    // is done. std::max keeps zero blocks from dividing by zero. The % after %3 has no digit
    // behind it, so arg() leaves it as a plain sign.
    QString text = QStringLiteral("block %1 of %2, %3%")
                       .arg(done)
                       .arg(blocks)
                       .arg(done * 100 / std::max(blocks, 1));
    // The clause is left out while no estimate can be made.
    if (const auto left = timeLeft(elapsed, done, blocks))
        text += QStringLiteral(", %1 s left").arg(left->count());
    return text;
}

} // namespace vantrel::texts
