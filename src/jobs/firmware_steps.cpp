#include "jobs/firmware_steps.h"

#include "core/slip.h"

#include <algorithm>
#include <string_view>

namespace vantrel::jobs {

namespace {

using namespace boot_loader_wire;

struct Greeting
{
    bool answered = false;
    bool everOpened = false;
    bool answeredLate = false;
    GreetingAccount account;
};

// The boot-loader needs a moment to start after the running firmware hands over, so it is
// greeted on a freshly restarted line several times; a restart that fails counts as one
// of the greetings.
QCoro::Task<Greeting> greetBootLoader(AsyncExchange& link, const BlockProgress& progress,
                                      int blocks)
{
    Greeting greeting;
    GreetingAccount& account = greeting.account;
    std::chrono::milliseconds greetingTimeout = kBootGreetingTimeout;
    for (int attempt = 0; attempt < kBootGreetingAttempts && !greeting.answered; ++attempt) {
        // Awaited into a variable: GCC 12 mishandles a co_await inside a condition whose
        // task finishes later.
        const bool reopened = co_await link.reopen();
        if (!reopened)
            continue;
        greeting.everOpened = true;
        co_await link.purgeReadWrite();
        // An answer that came while the line was made ready is an earlier greeting's: the
        // boot-loader runs, and is not greeted again.
        if (!account.sent.empty() && occurrences(link.received(), kAcknowledgement) > 0) {
            greeting.answered = true;
            break;
        }
        if (progress)
            progress(0, blocks);
        // On a line with a round trip the answer cannot come sooner than that.
        greetingTimeout = kBootGreetingTimeout + link.roundTrip();
        account.sent.push_back(link.now());
        greeting.answered =
            !(co_await link.sendWait(std::string(kGreeting), std::string(kAcknowledgement),
                                     greetingTimeout))
                 .timedOut;
    }
    if (!greeting.answered) {
        // Answers that come after their time still show a boot-loader that runs and waits
        // for an image: listen for a block's time so that the technician is told so.
        if (greeting.everOpened && link.isOpen() && !account.sent.empty() && !link.stopped())
            greeting.answeredLate =
                !(co_await link.sendWait({}, std::string(kAcknowledgement),
                                         std::max(greetingTimeout, kBlockTimeout)))
                     .timedOut;
        co_return greeting;
    }
    account.answeredAt = link.now();
    account.answersSeen = int(occurrences(link.received(), kAcknowledgement));
    co_return greeting;
}

// Waits until every answer owed to a greeting has arrived or can no longer arrive, so that
// every "ASK106" that follows belongs to its block.
QCoro::Task<> awaitOwedGreetingAnswers(AsyncExchange& link, const GreetingAccount& account)
{
    using Clock = GreetingAccount::Clock;
    std::size_t owed =
        account.sent.size() - std::min(account.sent.size(), std::size_t(account.answersSeen));
    const Clock::time_point due = account.lastAnswerDue();
    while (owed > 0 && link.isOpen() && !link.stopped()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - link.now());
        if (left.count() <= 0)
            co_return;
        const ExchangeReply reply = co_await link.sendWait({}, std::string(kAcknowledgement), left);
        if (reply.timedOut)
            co_return; // nothing more arrived in time: none can arrive any more
        owed -= std::min(owed, occurrences(link.received(), kAcknowledgement));
    }
}

// Sends the image block by block, each acknowledged with its own ASK106 but the trailing
// short block, which the boot-loader takes without a word. Leaves the port closed.
QCoro::Task<UploadOutcome> sendBlocks(AsyncExchange& link, const RomImage& image,
                                      FirmwareFacts& facts, const BlockProgress& progress)
{
    UploadOutcome outcome;
    const RomLayout& layout = image.check.layout;
    const int blocks = int(layout.blockCount());
    const auto fail = [&](int blockNumber, bool portLost) {
        link.close();
        outcome.failedBlock = blockNumber;
        facts.failedBlock = blockNumber;
        outcome.portLost = portLost;
        outcome.result = kUploadBlockNotAcknowledged;
        return outcome;
    };
    for (std::size_t i = 0; i < layout.blockCount(); ++i) {
        const RomBlock block = layout.block(i);
        std::string frame = slipFrame(blockBytes(image.bytes, block));
        if (!link.isOpen() || link.stopped())
            co_return fail(block.number, !link.isOpen());
        ++facts.blocksSent;
        if (!block.acknowledged) {
            // It arrived only if it left whole and the port was still there when the
            // block's time was up.
            co_await link.sendWait(std::move(frame), {}, kBlockTimeout);
            if (!link.isOpen() || !link.allWritten())
                co_return fail(block.number, true);
            // Sent whole with the port still there: as done as the boot-loader lets it show.
            if (progress)
                progress(block.number + 1, blocks);
            co_await link.pause(kUploadEndPause);
            link.close();
            outcome.result = kUploadDone;
            co_return outcome;
        }
        const ExchangeReply reply =
            co_await link.sendWait(std::move(frame), std::string(kAcknowledgement), kBlockTimeout);
        if (reply.timedOut)
            co_return fail(block.number, !link.isOpen());
        ++facts.blocksAcknowledged;
        outcome.lastAcknowledgedBlock = block.number;
        if (progress)
            progress(block.number + 1, blocks);
    }
    co_await link.pause(kUploadEndPause);
    link.close();
    co_await link.pause(kUploadEndPause);
    outcome.result = kUploadDone;
    co_return outcome;
}

} // namespace

QCoro::Task<> startBootLoader(AsyncExchange& link)
{
    co_await link.sendWait(std::string(kStartBootLoader), {}, std::chrono::milliseconds{0});
    co_await link.pause(kBootLoaderStartPause);
}

QCoro::Task<UploadOutcome> uploadFirmware(AsyncExchange& link, const RomImage& image,
                                          FirmwareFacts& facts, BlockProgress progress)
{
    facts.blocks = int(image.check.layout.blockCount());
    if (!image.ok()) {
        // Every way out closes the port: a port left open would keep the reader waiting
        // in its boot-loader with nothing to follow.
        link.close();
        UploadOutcome outcome;
        outcome.romProblem = image.check.problem;
        outcome.result = kUploadRomRefused;
        co_return outcome;
    }
    const Greeting greeting =
        co_await greetBootLoader(link, progress, int(image.check.layout.blockCount()));
    if (!greeting.answered) {
        link.close();
        UploadOutcome outcome;
        outcome.greetingAnsweredLate = greeting.answeredLate;
        facts.greetingAnsweredLate = greeting.answeredLate;
        outcome.result = greeting.everOpened ? kUploadNoBootLoader : kUploadPortNotOpened;
        co_return outcome;
    }
    co_await awaitOwedGreetingAnswers(link, greeting.account);
    const UploadOutcome outcome = co_await sendBlocks(link, image, facts, progress);
    facts.loaded = outcome.result == kUploadDone;
    co_return outcome;
}

} // namespace vantrel::jobs
