/*
 * Plays back a script in place of a real line. Both waiting sends end in one private routine,
 * which takes the next step, judges its reply and adds to the records that the accessors hand out.
 * No real time passes: failed waits and pauses only add to a simulated clock. Tests queue their
 * steps before the code under test begins to send.
 */
#include "support/fake_exchange.h"

namespace vantrel::testing {

FakeExchange& FakeExchange::expect(std::string bytes, std::string reply)
{
    script_.push_back({std::move(bytes), std::move(reply)});
    return *this;
}

FakeExchange& FakeExchange::expectSilence(std::string bytes)
{
    return expect(std::move(bytes), {});
}

std::vector<std::string> FakeExchange::sentBytes() const
{
    std::vector<std::string> out;
    for (const Send& s : sends_)
        out.push_back(s.bytes);
    return out;
}

bool FakeExchange::sendWait(std::string_view bytes, std::string_view expected,
                            std::chrono::milliseconds timeout)
{
    return exchange(bytes, expected, nullptr, timeout);
}

bool FakeExchange::sendWaitUntil(std::string_view bytes, const ReplyComplete& isComplete,
                                 std::chrono::milliseconds timeout)
{
    // "(until)" is only a label for the Send record; the predicate decides the match.
    return exchange(bytes, "(until)", isComplete, timeout);
}

bool FakeExchange::exchange(std::string_view bytes, std::string_view expected,
                            const ReplyComplete& isComplete, std::chrono::milliseconds timeout)
{
    const std::string sent(bytes);
    events_.push_back("send " + sent);
    std::string reply;
    if (next_ < script_.size()) {
        const Step& step = script_[next_++];
        // A wrong send still uses up its step and gets that step's reply, so the steps after it
        // stay aligned.
        if (step.bytes != sent)
            surprises_.push_back("sent " + sent + " where the script expects " + step.bytes);
        reply = step.reply;
    } else {
        surprises_.push_back("sent " + sent + " after the end of the script");
        if (responder)
            reply = responder(sent);
    }
    // A closed port sends nothing and hears nothing.
    if (!opened)
        reply.clear();
    received_ = reply;
    // An empty expected text matches nothing, not even an empty reply.
    const bool matched = isComplete
                             ? isComplete(reply)
                             : !expected.empty() && reply.find(expected) != std::string::npos;
    // A zero timeout means no wait: the result is then false even when nothing matched.
    const bool timedOut = timeout.count() != 0 && !matched;
    if (timedOut)
        simulated_ += timeout;
    // Recorded before duringWait runs, so the callback already finds this send in sends().
    sends_.push_back({sent, std::string(expected), timeout, timedOut});
    if (duringWait)
        duringWait(sends_.back());
    return timedOut;
}

void FakeExchange::pause(std::chrono::milliseconds duration)
{
    events_.push_back("pause " + std::to_string(duration.count()));
    simulated_ += duration;
}

bool FakeExchange::reopen()
{
    events_.push_back("reopen");
    opened = reopenSucceeds;
    return opened;
}

void FakeExchange::purgeReadWrite()
{
    events_.push_back("purge");
}

void FakeExchange::close()
{
    events_.push_back("close");
    opened = false;
}

} // namespace vantrel::testing
