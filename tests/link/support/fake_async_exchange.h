#pragma once
// A scripted stand-in for the awaitable exchange, as FakeExchange is for the synchronous
// one: each send takes the next step of the script (the bytes it expects, what the far end
// answers), a wait succeeds exactly when the answer holds the awaited text, and every call
// is recorded. Its waits complete at once, so a job over it runs to its end inside the
// call that starts it; `duringWait` may stop the exchange from inside a wait, as a front
// end would while the job is suspended there.

#include "link/async_exchange.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {

class FakeAsyncExchange : public AsyncExchange
{
public:
    struct Send
    {
        std::string bytes;
        std::string expected;
        std::chrono::milliseconds timeout;
        bool timedOut;
    };

    // The next send should be `bytes`; the far end answers `reply` (empty: silence).
    FakeAsyncExchange& expect(std::string bytes, std::string reply);
    FakeAsyncExchange& expectSilence(std::string bytes);
    // Runs inside each wait, after the send is recorded: a stop() or a line that goes
    // away (`opened` false) ends the wait as a time-out, whatever the script answers.
    std::function<void(const Send&)> duringWait;

    const std::vector<Send>& sends() const { return sends_; }
    std::vector<std::string> sentBytes() const;
    // "open <ms>", "send <bytes>", "pause <ms>", "purge", "reopen", "close", in order.
    const std::vector<std::string>& events() const { return events_; }
    // Sends that differed from their script step or came after its end.
    const std::vector<std::string>& surprises() const { return surprises_; }
    std::size_t stepsLeft() const { return script_.size() - next_; }

    bool opened = false;
    bool openSucceeds = true;
    bool reopenSucceeds = true;
    PortOpenFailure failure;
    std::string name = "COM3";

    QCoro::Task<bool> open(std::chrono::milliseconds extraPause) override;
    const PortOpenFailure& openFailure() const override { return failure; }
    QCoro::Task<ExchangeReply> sendWait(std::string bytes, std::string expected,
                                        std::chrono::milliseconds timeout) override;
    QCoro::Task<ExchangeReply> sendWaitUntil(std::string bytes, ReplyComplete isComplete,
                                             std::chrono::milliseconds timeout) override;
    std::string received() const override { return received_; }
    QCoro::Task<> pause(std::chrono::milliseconds duration) override;
    bool isOpen() const override { return opened; }
    bool allWritten() const override { return opened; }
    QCoro::Task<bool> reopen() override;
    QCoro::Task<> purgeReadWrite() override;
    void close() override;
    std::string portName() const override { return name; }
    std::optional<LineLoss> lineLoss() const override { return std::nullopt; }
    void stop() override { stopped_ = true; }
    bool stopped() const override { return stopped_; }

private:
    ExchangeReply exchange(const std::string& bytes, const std::string& expected,
                           const ReplyComplete& isComplete, std::chrono::milliseconds timeout);

    struct Step
    {
        std::string bytes;
        std::string reply;
    };
    std::vector<Step> script_;
    std::size_t next_ = 0;
    std::vector<Send> sends_;
    std::vector<std::string> events_;
    std::vector<std::string> surprises_;
    std::string received_;
    bool stopped_ = false;
};

} // namespace vantrel::testing
