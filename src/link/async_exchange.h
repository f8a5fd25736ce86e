#pragma once
// The exchange as steps a coroutine awaits: the same send-and-wait, pause, restart for the
// boot-loader and open as the synchronous exchange, each suspending its caller instead of
// running an event loop of its own, so that one thread's event loop carries any number of
// readers at once. A stop ends the wait in progress at once and every later wait at its
// start: a job ends at its next await. The transport link is one implementation; tests use
// a scripted fake.
//
// Every argument is taken by value: a coroutine outlives the statement that called it, and
// a view or reference would point at a caller's temporary that is gone by the time the
// reply arrives.

#include "link/line_loss.h"
#include "link/port_open_failure.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// How one awaited exchange ended.
struct ExchangeReply
{
    // No reply within the time: also when the line was gone or the wait was stopped. A
    // zero time-out never times out.
    bool timedOut = false;
    // The wait was ended by a stop (and timedOut is set).
    bool stopped = false;
    // What arrived from the send until the wait ended.
    std::string received;
};

class AsyncExchange
{
public:
    using ReplyComplete = std::function<bool(std::string_view received)>;

    virtual ~AsyncExchange() = default;

    // Opens the reader's port: close, 100 ms, 9600 baud, 100 ms, the name, `extraPause`,
    // open. False when it does not open; openFailure() then says why (cause Stopped after
    // a stop).
    virtual QCoro::Task<bool> open(std::chrono::milliseconds extraPause) = 0;
    virtual const PortOpenFailure& openFailure() const = 0;

    // Discards unread input, queues `bytes` (nothing when empty) and waits until
    // `expected` occurs in what arrived since, or `timeout` runs out. An empty `expected`
    // never matches: the wait then collects for the whole time. A zero timeout waits for
    // nothing.
    virtual QCoro::Task<ExchangeReply> sendWait(std::string bytes, std::string expected,
                                                std::chrono::milliseconds timeout) = 0;
    // The same for a reply no fixed text recognises: the wait ends once `isComplete` holds
    // for everything that arrived since the send.
    virtual QCoro::Task<ExchangeReply> sendWaitUntil(std::string bytes, ReplyComplete isComplete,
                                                     std::chrono::milliseconds timeout) = 0;
    // Everything received since the last send began, including what came after its wait
    // ended (a late answer).
    virtual std::string received() const = 0;

    // A pause between commands; returns at once after a stop.
    virtual QCoro::Task<> pause(std::chrono::milliseconds duration) = 0;

    virtual bool isOpen() const = 0;
    // True when every byte the last send queued has left for the line.
    virtual bool allWritten() const = 0;
    // A fresh start of the line for the boot-loader (see Transport::restartForBootLoader).
    // False when the port cannot be opened, and always after a stop.
    virtual QCoro::Task<bool> reopen() = 0;
    virtual std::chrono::milliseconds roundTrip() const { return std::chrono::milliseconds{0}; }
    virtual std::chrono::steady_clock::time_point now() const
    {
        return std::chrono::steady_clock::now();
    }
    // Discards unread input and output not yet sent; on a device server, once the server
    // has answered its purge.
    virtual QCoro::Task<> purgeReadWrite() = 0;
    // Bytes already queued are sent first.
    virtual void close() = 0;
    virtual std::string portName() const = 0;
    // Why the open line went away, once it has.
    virtual std::optional<LineLoss> lineLoss() const = 0;

    // Ends the wait in progress, as stopped, and makes every later one end at once.
    // Callable only on the thread whose event loop runs the exchange.
    virtual void stop() = 0;
    virtual bool stopped() const = 0;
};

} // namespace vantrel
