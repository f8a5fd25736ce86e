/*
 * Plays a script back to the code under test. Both forms of send go through exchange(), which
 * takes one step, decides whether its answer ends the wait and records the result. A send that
 * differs from the script does not fail towards the caller, so a test has to look at surprises()
 * and stepsLeft() itself. `opened` and `stopped_` are shared by all calls: the first decides
 * whether answers arrive, the second ends waits.
 */
#include "support/fake_async_exchange.h"

namespace vantrel::testing {

FakeAsyncExchange& FakeAsyncExchange::expect(std::string bytes, std::string reply)
{
    script_.push_back({std::move(bytes), std::move(reply)});
    return *this;
}

FakeAsyncExchange& FakeAsyncExchange::expectSilence(std::string bytes)
{
    return expect(std::move(bytes), {});
}

std::vector<std::string> FakeAsyncExchange::sentBytes() const
{
    std::vector<std::string> out;
    for (const Send& s : sends_)
        out.push_back(s.bytes);
    return out;
}

QCoro::Task<bool> FakeAsyncExchange::open(std::chrono::milliseconds extraPause)
{
    events_.push_back("open " + std::to_string(extraPause.count()));
    // Checked before `opened` is set, so a stopped exchange leaves that flag as it was and reports
    // the stop as the cause.
    if (stopped_) {
        failure.cause = PortOpenFailure::Cause::Stopped;
        co_return false;
    }
    opened = openSucceeds;
    co_return opened;
}

QCoro::Task<ExchangeReply> FakeAsyncExchange::sendWait(std::string bytes, std::string expected,
                                                       std::chrono::milliseconds timeout)
{
    co_return exchange(bytes, expected, nullptr, timeout);
}

QCoro::Task<ExchangeReply> FakeAsyncExchange::sendWaitUntil(std::string bytes,
                                                            ReplyComplete isComplete,
                                                            std::chrono::milliseconds timeout)
{
    co_return exchange(bytes, "(until)", isComplete, timeout);
}

ExchangeReply FakeAsyncExchange::exchange(const std::string& bytes, const std::string& expected,
                                          const ReplyComplete& isComplete,
                                          std::chrono::milliseconds timeout)
{
    ExchangeReply reply;
    // A stopped exchange sends nothing: the wait ends at once.
    if (stopped_) {
        events_.push_back("stopped " + bytes);
        reply.timedOut = true;
        reply.stopped = true;
        return reply;
    }
    events_.push_back("send " + bytes);
    std::string answer;
    if (next_ < script_.size()) {
        // The step is used up even when the bytes differ, and its answer is still given, so one
        // wrong send does not shift the ones after it.
        const Step& step = script_[next_++];
        if (step.bytes != bytes)
            surprises_.push_back("sent " + bytes + " where the script expects " + step.bytes);
        answer = step.reply;
    } else {
        surprises_.push_back("sent " + bytes + " after the end of the script");
    }
    // A closed port sends nothing and hears nothing.
    if (!opened)
        answer.clear();
    received_ = answer;
    // The predicate, if given, decides alone. Otherwise an empty `expected` never matches, so such
    // a send times out unless its timeout is 0, which means no wait.
    const bool matched = isComplete
                             ? isComplete(answer)
                             : !expected.empty() && answer.find(expected) != std::string::npos;
    reply.timedOut = timeout.count() != 0 && !matched;
    sends_.push_back({bytes, expected, timeout, reply.timedOut});
    if (duringWait)
        duringWait(sends_.back());
    // Looked at again because the callback may have changed either flag. A lost line gives
    // timedOut without stopped, and the recorded send is corrected to agree with the reply.
    if ((stopped_ || !opened) && timeout.count() != 0) {
        // Stopped while it waited, or the line went away: the wait ends there, whatever
        // was to come.
        reply.timedOut = true;
        reply.stopped = stopped_;
        sends_.back().timedOut = true;
    }
    reply.received = received_;
    return reply;
}

QCoro::Task<> FakeAsyncExchange::pause(std::chrono::milliseconds duration)
{
    if (!stopped_)
        events_.push_back("pause " + std::to_string(duration.count()));
    co_return;
}

QCoro::Task<bool> FakeAsyncExchange::reopen()
{
    events_.push_back("reopen");
    // Unlike open(), a stopped reopen leaves the port closed.
    if (stopped_) {
        opened = false;
        co_return false;
    }
    opened = reopenSucceeds;
    co_return opened;
}

QCoro::Task<> FakeAsyncExchange::purgeReadWrite()
{
    events_.push_back("purge");
    co_return;
}

void FakeAsyncExchange::close()
{
    events_.push_back("close");
    opened = false;
}

} // namespace vantrel::testing
