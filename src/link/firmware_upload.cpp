#include "link/firmware_upload.h"

#include "core/slip.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <string_view>

namespace vantrel {

namespace {

using namespace boot_loader_wire;

// Waits until every answer owed to a greeting has arrived or can no longer arrive, so that
// every "ASK106" that follows belongs to its block.
void awaitOwedGreetingAnswers(Exchange& link, const GreetingAccount& account)
{
    using Clock = GreetingAccount::Clock;
    std::size_t owed =
        account.sent.size() - std::min(account.sent.size(), std::size_t(account.answersSeen));
    const Clock::time_point due = account.lastAnswerDue();
    while (owed > 0 && link.isOpen()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - link.now());
        if (left.count() <= 0)
            return;
        if (link.sendWait({}, kAcknowledgement, left))
            return; // nothing more arrived in time: none can arrive any more
        owed -= std::min(owed, occurrences(link.received(), kAcknowledgement));
    }
}

} // namespace

std::chrono::milliseconds GreetingAccount::slowestAnswer() const
{
    if (sent.empty())
        return std::chrono::milliseconds{0};
    return std::chrono::ceil<std::chrono::milliseconds>(answeredAt - sent.front());
}

GreetingAccount::Clock::time_point GreetingAccount::lastAnswerDue() const
{
    if (sent.empty())
        return answeredAt;
    const std::chrono::milliseconds slowest = slowestAnswer();
    return sent.back() + slowest + std::max(kBootGreetingTimeout, slowest / 2);
}

RomImage loadRomFile(const QString& path)
{
    RomImage image;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        image.check.problem = RomProblem::CannotOpen;
        return image;
    }
    // The size is asked first so that a huge file (or a device) is never read; one byte past
    // the limit is read at most, for a file that grows meanwhile.
    if (quint64(file.size()) > kMaxRomFileSize) {
        image.check.problem = RomProblem::TooLarge;
        return image;
    }
    const QByteArray bytes = file.read(qint64(kMaxRomFileSize) + 1);
    if (file.error() != QFileDevice::NoError) {
        image.check.problem = RomProblem::CannotOpen;
        return image;
    }
    image.bytes = bytes.toStdString();
    image.check = planRomImage(image.bytes);
    return image;
}

void startBootLoader(Exchange& link)
{
    link.sendWait(kStartBootLoader, {}, std::chrono::milliseconds{0});
    link.pause(kBootLoaderStartPause);
}

namespace {

// How greeting the boot-loader went.
struct Greeting
{
    bool answered = false;
    bool everOpened = false;
    bool answeredLate = false; // not answered in time, but a block's time later
    GreetingAccount account;
};

// The boot-loader needs a moment to start after the running firmware hands over, so it is
// greeted on a freshly opened port several times. A USB adapter often refuses a reopen
// right after a close; such an attempt counts as one of the greetings.
Greeting greetBootLoader(Exchange& link, const RomLayout& layout, const UploadProgress& progress)
{
    Greeting greeting;
    GreetingAccount& account = greeting.account;
    std::chrono::milliseconds greetingTimeout = kBootGreetingTimeout;
    for (int attempt = 0; attempt < kBootGreetingAttempts && !greeting.answered; ++attempt) {
        if (!link.reopen())
            continue;
        greeting.everOpened = true;
        link.purgeReadWrite();
        // An answer that came while the line was made ready is an earlier greeting's: the
        // boot-loader runs, and is not greeted again.
        if (!account.sent.empty() && occurrences(link.received(), kAcknowledgement) > 0) {
            greeting.answered = true;
            break;
        }
        if (progress.setMaximum)
            progress.setMaximum(layout.progressMaximum());
        // On a line with a round trip the answer cannot come sooner than that.
        greetingTimeout = kBootGreetingTimeout + link.roundTrip();
        account.sent.push_back(link.now());
        greeting.answered = !link.sendWait(kGreeting, kAcknowledgement, greetingTimeout);
    }
    if (!greeting.answered) {
        // Answers that come after their time still show a boot-loader that runs and now
        // waits for an image: listen for a block's time so that the technician is told so.
        if (greeting.everOpened && link.isOpen() && !account.sent.empty())
            greeting.answeredLate =
                !link.sendWait({}, kAcknowledgement, std::max(greetingTimeout, kBlockTimeout));
        return greeting;
    }
    account.answeredAt = link.now();
    account.answersSeen = int(occurrences(link.received(), kAcknowledgement));
    return greeting;
}

// Sends the image block by block, each acknowledged with its own ASK106 but the trailing
// short block, which the boot-loader takes without a word. Leaves the port closed.
UploadOutcome sendBlocks(Exchange& link, const RomImage& image, const UploadProgress& progress)
{
    UploadOutcome outcome;
    const RomLayout& layout = image.check.layout;
    auto fail = [&](int blockNumber, bool portLost) {
        link.close();
        outcome.failedBlock = blockNumber;
        outcome.portLost = portLost;
        outcome.result = kUploadBlockNotAcknowledged;
        return outcome;
    };
    for (std::size_t i = 0; i < layout.blockCount(); ++i) {
        const RomBlock block = layout.block(i);
        const std::string frame = slipFrame(blockBytes(image.bytes, block));
        if (!link.isOpen())
            return fail(block.number, true);
        if (!block.acknowledged) {
            // It arrived only if it left whole and the port was still there when the
            // block's time was up.
            link.sendWait(frame, {}, kBlockTimeout);
            if (!link.isOpen() || !link.allWritten())
                return fail(block.number, true);
            // Sent whole with the port still there: as done as the boot-loader lets it show.
            if (progress.setPosition)
                progress.setPosition(block.number);
            link.pause(kUploadEndPause);
            link.close();
            outcome.result = kUploadDone;
            return outcome;
        }
        if (link.sendWait(frame, kAcknowledgement, kBlockTimeout))
            return fail(block.number, !link.isOpen());
        outcome.lastAcknowledgedBlock = block.number;
        if (progress.setPosition)
            progress.setPosition(block.number);
    }
    link.pause(kUploadEndPause);
    link.close();
    link.pause(kUploadEndPause);
    outcome.result = kUploadDone;
    return outcome;
}

} // namespace

UploadOutcome uploadFirmware(Exchange& link, const RomImage& image, const UploadProgress& progress)
{
    if (!image.ok()) {
        // Every way out closes the port: a port left open would keep the reader waiting
        // in its boot-loader with nothing to follow.
        link.close();
        UploadOutcome outcome;
        outcome.romProblem = image.check.problem;
        outcome.result = kUploadRomRefused;
        return outcome;
    }
    const Greeting greeting = greetBootLoader(link, image.check.layout, progress);
    if (!greeting.answered) {
        link.close();
        UploadOutcome outcome;
        outcome.greetingAnsweredLate = greeting.answeredLate;
        outcome.result = greeting.everOpened ? kUploadNoBootLoader : kUploadPortNotOpened;
        return outcome;
    }
    awaitOwedGreetingAnswers(link, greeting.account);
    return sendBlocks(link, image, progress);
}

} // namespace vantrel
