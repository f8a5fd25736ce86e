#pragma once
// How a command that works on readers meets signals. Work on a reader must never stop half
// done because nobody reads its output any more: a closed pipe (the program ignores SIGPIPE
// from its start: process_setup.h) and a dropped session (SIGHUP) change nothing. The first SIGINT
// or SIGTERM lets every port finish what it has begun and start nothing new; a second one stops
// every port at once.
//
// A port's thread asks tryBegin() before the step that changes its reader (after which the
// reader must be seen through), and calls end() when it is done. Each port may register a
// way to stop it: ports that have not begun are stopped at the first interrupt, all the
// others at the second.

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace vantrel::cli {

class InterruptPolicy : public QObject
{
    Q_OBJECT
public:
    enum class Stage { Running, Finishing, Stopping };

    // What a dropped session (SIGHUP) does: nothing, for work on readers; or what it always
    // does, for a command that only listens (monitor), which must not outlive its terminal.
    enum class HangUp { Ignored, Default };

    // Installs the handlers; needs the main thread's event loop to act on them. One policy
    // at a time. The previous handlers come back when it is destroyed.
    explicit InterruptPolicy(int ports, HangUp hangUp = HangUp::Ignored);
    ~InterruptPolicy() override;
    InterruptPolicy(const InterruptPolicy&) = delete;
    InterruptPolicy& operator=(const InterruptPolicy&) = delete;

    // Any thread.
    Stage stage() const;
    // A port more, for work that starts after the policy (a station's readers); its index.
    int addPort();
    // False once interrupted; otherwise marks the port as having begun.
    bool tryBegin(int port);
    void end(int port);
    // `stop` is called (on the main thread) when the port must stop; it must be safe to
    // call from there, such as posting an abort to the port's own thread.
    void setStopper(int port, std::function<void()> stop);
    // Stops one port that has not ended, for a reason of the caller's (its device went
    // away); any thread.
    void stopPort(int port);

    // The signal handling as if a signal had arrived (the tests of the policy itself).
    void interrupt();

signals:
    // The first interrupt: `begun` ports are being finished.
    void finishing(int begun);
    // The second interrupt: every port is being stopped.
    void stopping();

private:
    enum class PortState { Waiting, Begun, Ended };
    struct Port
    {
        PortState state = PortState::Waiting;
        std::function<void()> stop;
    };

    mutable std::mutex mutex_;
    Stage stage_ = Stage::Running;
    std::vector<Port> ports_;
    struct Handlers;
    Handlers* saved_ = nullptr;
};

// One port's work under a policy (or under none: then it always may begin). Registers the
// port's stop and ends the port when it goes out of scope, on the port's own thread, before
// what the stop refers to goes away.
class PortUnderPolicy
{
public:
    PortUnderPolicy(InterruptPolicy* policy, int port, std::function<void()> stop);
    ~PortUnderPolicy();
    PortUnderPolicy(const PortUnderPolicy&) = delete;
    PortUnderPolicy& operator=(const PortUnderPolicy&) = delete;

    bool tryBegin();
    bool interrupted() const; // at least one interrupt came
    bool stopped() const;     // the second one came

private:
    InterruptPolicy* policy_;
    int port_;
};

} // namespace vantrel::cli
