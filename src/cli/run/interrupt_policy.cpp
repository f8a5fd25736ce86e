/*
 * Turns signals into stops for the ports' threads. A signal handler only wakes the policy's event
 * loop, where interrupt() moves the stage on and calls the stops of the ports concerned. The
 * ports' threads come in through tryBegin(), setStopper() and end(), which PortUnderPolicy wraps
 * for one port, and one mutex guards the stage and the port list for both sides. Stops are called
 * with that mutex held, so a stop must not call back into the policy.
 */
#include "cli/run/interrupt_policy.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

#ifndef _WIN32
// A signal reaches the event loop as a byte on a socket pair: write() is all a handler
// may safely do here.
int g_sockets[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_sockets[0], &byte, 1);
}
#else
QPointer<InterruptPolicy> g_policy;

void onSignal(int signal)
{
    // Windows runs this on a thread of its own; the handler stays installed only once.
    std::signal(signal, onSignal);
    if (g_policy)
        QMetaObject::invokeMethod(
            g_policy.data(), [] { g_policy->interrupt(); }, Qt::QueuedConnection);
}
#endif

} // namespace

// The signal actions found at construction, kept for the destructor to put back.
struct InterruptPolicy::Handlers
{
#ifndef _WIN32
    struct sigaction interrupt = {};
    struct sigaction terminate = {};
    std::unique_ptr<QSocketNotifier> notifier;
#else
    void (*interrupt)(int) = SIG_DFL;
    void (*terminate)(int) = SIG_DFL;
#endif
};

InterruptPolicy::InterruptPolicy(int ports, HangUp hangUp)
    : ports_(std::size_t(ports > 0 ? ports : 0)), saved_(new Handlers)
{
#ifndef _WIN32
    if (hangUp == HangUp::Ignored)
        ::signal(SIGHUP, SIG_IGN);
    // Without the pair a handler could not wake the loop, so the previous handlers then stay in
    // place.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sockets) == 0) {
        saved_->notifier = std::make_unique<QSocketNotifier>(g_sockets[1], QSocketNotifier::Read);
        QObject::connect(saved_->notifier.get(), &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            // One byte is taken per activation: two quick signals leave two bytes, the notifier
            // fires again for the second, and interrupt() runs twice.
            [[maybe_unused]] const auto n = ::read(g_sockets[1], &byte, 1);
            interrupt();
        });
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // System calls such as a blocking read resume after the signal instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &saved_->interrupt);
        ::sigaction(SIGTERM, &action, &saved_->terminate);
    }
#else
    Q_UNUSED(hangUp);
    g_policy = this;
    saved_->interrupt = std::signal(SIGINT, onSignal);
    saved_->terminate = std::signal(SIGTERM, onSignal);
#endif
}

InterruptPolicy::~InterruptPolicy()
{
#ifndef _WIN32
    // The notifier exists only if the handlers were installed. They are replaced first, so that a
    // later signal does not write to the closed sockets.
    if (saved_->notifier) {
        ::sigaction(SIGINT, &saved_->interrupt, nullptr);
        ::sigaction(SIGTERM, &saved_->terminate, nullptr);
        saved_->notifier.reset();
        ::close(g_sockets[0]);
        ::close(g_sockets[1]);
        g_sockets[0] = g_sockets[1] = -1;
    }
#else
    std::signal(SIGINT, saved_->interrupt);
    std::signal(SIGTERM, saved_->terminate);
    g_policy = nullptr;
#endif
    delete saved_;
}

InterruptPolicy::Stage InterruptPolicy::stage() const
{
    std::lock_guard lock(mutex_);
    return stage_;
}

// Entries are never removed, so an index stays valid after its port has ended: with 3 ports, the
// new one is 3.
int InterruptPolicy::addPort()
{
    std::lock_guard lock(mutex_);
    ports_.emplace_back();
    return int(ports_.size()) - 1;
}

void InterruptPolicy::stopPort(int port)
{
    std::lock_guard lock(mutex_);
    Port& p = ports_[std::size_t(port)];
    if (p.state != PortState::Ended && p.stop)
        p.stop();
}

// Check and mark share one lock, so a port either begins before the interrupt and is counted as
// begun, or is refused.
bool InterruptPolicy::tryBegin(int port)
{
    std::lock_guard lock(mutex_);
    if (stage_ != Stage::Running)
        return false;
    ports_[std::size_t(port)].state = PortState::Begun;
    return true;
}

// Taking the mutex waits out a stop being called at that moment. Once this returns the stop is
// never called again, and what it refers to may go away.
void InterruptPolicy::end(int port)
{
    std::lock_guard lock(mutex_);
    ports_[std::size_t(port)].state = PortState::Ended;
    ports_[std::size_t(port)].stop = nullptr;
}

void InterruptPolicy::setStopper(int port, std::function<void()> stop)
{
    std::lock_guard lock(mutex_);
    Port& p = ports_[std::size_t(port)];
    if (p.state == PortState::Ended)
        return;
    p.stop = std::move(stop);
    // A port that registers after the interrupt that concerns it is stopped at once.
    if (stage_ == Stage::Stopping || (stage_ == Stage::Finishing && p.state == PortState::Waiting))
        p.stop();
}

void InterruptPolicy::interrupt()
{
    Stage now = Stage::Running;
    int begun = 0;
    {
        // The lock is released before the signals are emitted, so a slot connected to them may ask
        // for the stage.
        std::lock_guard lock(mutex_);
        // A third interrupt changes nothing.
        if (stage_ == Stage::Stopping)
            return;
        stage_ = stage_ == Stage::Running ? Stage::Finishing : Stage::Stopping;
        now = stage_;
        for (const Port& p : ports_)
            begun += p.state == PortState::Begun ? 1 : 0;
    }
    // The words come before the ports' own lines that the stops bring about.
    if (now == Stage::Finishing)
        emit finishing(begun);
    else
        emit stopping();
    // Under the lock: a port that has not ended still has what its stop refers to.
    std::lock_guard lock(mutex_);
    // With one port waiting, one begun and one ended, the first interrupt stops the waiting one
    // and the second stops the begun one too. A waiting port that has not ended by then is stopped
    // twice, so its stop must bear being repeated.
    for (Port& p : ports_) {
        const bool stopIt = p.state == PortState::Waiting ||
                            (now == Stage::Stopping && p.state == PortState::Begun);
        if (stopIt && p.stop)
            p.stop();
    }
}

PortUnderPolicy::PortUnderPolicy(InterruptPolicy* policy, int port, std::function<void()> stop)
    : policy_(policy), port_(port)
{
    // After an interrupt the stop may run right here, on this thread, so what it refers to must
    // already exist.
    if (policy_)
        policy_->setStopper(port_, std::move(stop));
}

PortUnderPolicy::~PortUnderPolicy()
{
    if (policy_)
        policy_->end(port_);
}

bool PortUnderPolicy::tryBegin()
{
    return !policy_ || policy_->tryBegin(port_);
}

bool PortUnderPolicy::interrupted() const
{
    return policy_ && policy_->stage() != InterruptPolicy::Stage::Running;
}

bool PortUnderPolicy::stopped() const
{
    return policy_ && policy_->stage() == InterruptPolicy::Stage::Stopping;
}

} // namespace vantrel::cli
