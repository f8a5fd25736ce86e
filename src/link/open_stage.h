#pragma once
// One step of a network port's open (a connect, a listening, a negotiation, a handshake):
// it starts, and ends once with success or a PortOpenFailure, announced by ended().
// Nothing waits inside a stage: its time-outs are timers and its answers signals, so one
// thread's event loop carries any number of opens at once. A stage hears what the line
// says while it runs through the calls below, made by the port that reads the line.

#include "core/telnet_codec.h"
#include "link/port_open_failure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <vector>

namespace vantrel {

class OpenStage : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Begins the stage; it may end at once, before this returns.
    void start();
    // Ends a stage still running with cause Stopped; nothing once it has ended.
    void stop();
    bool hasEnded() const { return ended_; }
    bool succeeded() const { return ended_ && failure_.cause == PortOpenFailure::Cause::None; }
    // Why the stage failed: the cause and the facts this stage knows (the port adds its
    // device and host).
    const PortOpenFailure& failure() const { return failure_; }

    // What the line said while the stage ran: bytes before any protocol was agreed,
    // telnet negotiation, a telnet server on a raw line, the peer's close (`reason`
    // empty when it closed without an error of the system's).
    virtual void heardBytes(const QByteArray& bytes) { (void)bytes; }
    virtual void heardTelnet(const std::vector<telnet::Event>& events) { (void)events; }
    virtual void heardTelnetOnRaw() {}
    virtual void heardClose(const QString& reason) { (void)reason; }

signals:
    void ended();

protected:
    virtual void begin() = 0;
    // Lets go of what the stage holds (timers, a connect) when it is stopped.
    virtual void halt() {}
    void succeed();
    void fail(PortOpenFailure failure);
    void fail(PortOpenFailure::Cause cause, const QString& systemText = {});
    // A connection to the socket's signals that holds only while the stage runs.
    void whileRunning(QMetaObject::Connection connection);

private:
    void end();

    bool ended_ = false;
    std::vector<QMetaObject::Connection> runningConnections_;
    PortOpenFailure failure_;
};

// Starts `stage` and suspends the calling coroutine until it ends; true when it
// succeeded. The coroutine goes on at once where the stage ended (inside the socket's or
// the timer's signal), so that the next stage hears the line from the same moment: a
// stage that ends is therefore let go with deleteLater, never deleted.
// `afterStart` runs once the stage has begun, before the wait: to tell it what was heard
// before.
QCoro::Task<bool> runStage(OpenStage& stage, std::function<void()> afterStart = {});

// Suspends the calling coroutine and resumes it from `context`'s event loop (never once
// `context` is gone): where an open ends, so that what awaits it goes on from the top
// of the event loop, not inside the signal that ended the open.
class EventLoopHop
{
public:
    explicit EventLoopHop(QObject& context) : context_(context) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    QObject& context_;
};

} // namespace vantrel
