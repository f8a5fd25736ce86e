#pragma once
// A scripted stand-in for the serial exchange. Each send takes the next step of the
// script: the bytes the step expects to be sent, and what the far end answers during the
// wait. The wait succeeds exactly when the answer contains the awaited text, as on the
// line; a step without an answer, or an answer without the awaited text, is a time-out.
// Every call is recorded, so tests can check what went out and in which order.

#include "link/exchange.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

class FakeExchange : public Exchange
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
    FakeExchange& expect(std::string bytes, std::string reply);
    FakeExchange& expectSilence(std::string bytes);
    // Answers sends past the end of the script; without it they meet silence.
    std::function<std::string(const std::string& bytes)> responder;
    // Runs inside each wait, after the send is recorded: what the window might do meanwhile.
    std::function<void(const Send&)> duringWait;

    const std::vector<Send>& sends() const { return sends_; }
    std::vector<std::string> sentBytes() const;
    // "send <bytes>", "pause <ms>", "purge", "reopen", "close", in order of the calls.
    const std::vector<std::string>& events() const { return events_; }
    // Sends that differed from their script step or came after its end.
    const std::vector<std::string>& surprises() const { return surprises_; }
    // Script steps not reached.
    std::size_t stepsLeft() const { return script_.size() - next_; }
    // Time the calls would have taken: full timeouts of the waits that failed, and pauses.
    std::chrono::milliseconds simulatedTime() const { return simulated_; }

    bool opened = true;
    // Whether the last send left for the line whole (a frame stuck in the queue: false).
    bool writtenWhole = true;
    bool reopenSucceeds = true;
    std::string name = "COM3";

    bool sendWait(std::string_view bytes, std::string_view expected,
                  std::chrono::milliseconds timeout) override;
    bool sendWaitUntil(std::string_view bytes, const ReplyComplete& isComplete,
                       std::chrono::milliseconds timeout) override;
    std::string received() const override { return received_; }
    void pause(std::chrono::milliseconds duration) override;
    bool isOpen() const override { return opened; }
    bool allWritten() const override { return opened && writtenWhole; }
    bool reopen() override;
    void purgeReadWrite() override;
    void close() override;
    std::string portName() const override { return name; }

private:
    bool exchange(std::string_view bytes, std::string_view expected,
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
    std::chrono::milliseconds simulated_{0};
};

} // namespace vantrel::testing
