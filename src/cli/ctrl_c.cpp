/*
 * Turns Ctrl-C into Qt signals on the event loop: finishing for the first, stopping for the
 * second, nothing for later ones. On POSIX the signal handler writes a byte to a pipe, and a
 * socket notifier reads it and calls arrived(); on Windows the console handler queues that call.
 * The handlers find their target through globals, so one CtrlC is meant to exist at a time, and
 * its destructor puts the former signal handling back.
 */
#include "cli/ctrl_c.h"

#include <QSocketNotifier>

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

CtrlC* g_ctrlC = nullptr;

#ifndef _WIN32
int g_wakeWrite = -1;

// Only an async-signal-safe write here; the event loop does the rest.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_wakeWrite, &c, 1);
}
#else
BOOL WINAPI onConsoleEvent(DWORD type)
{
    // FALSE passes other events, such as closing the console, on to the next handler.
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    // Windows calls this on a thread of its own, so the call is queued to the object's thread.
    if (g_ctrlC)
        QMetaObject::invokeMethod(g_ctrlC, "arrived", Qt::QueuedConnection);
    return TRUE;
}
#endif

} // namespace

struct CtrlC::Handlers
{
#ifndef _WIN32
    int pipe[2] = {-1, -1};
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    struct sigaction oldPipe {};
    struct sigaction oldHup {};
    QSocketNotifier* notifier = nullptr;
#endif
};

CtrlC::CtrlC() : handlers_(new Handlers)
{
    g_ctrlC = this;
#ifndef _WIN32
    if (::pipe(handlers_->pipe) == 0) {
        for (const int fd : handlers_->pipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        g_wakeWrite = handlers_->pipe[1];
        handlers_->notifier = new QSocketNotifier(handlers_->pipe[0], QSocketNotifier::Read, this);
        connect(handlers_->notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            while (::read(handlers_->pipe[0], buffer, sizeof buffer) > 0)
                arrived();
        });
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets restartable system calls carry on after the signal and not fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &handlers_->oldInt);
    ::sigaction(SIGTERM, &action, &handlers_->oldTerm);
    // With SIGPIPE ignored, writing to a closed pipe returns an error and does not kill the
    // process; a hang-up does not end it either.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &handlers_->oldPipe);
    ::sigaction(SIGHUP, &ignore, &handlers_->oldHup);
#else
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

CtrlC::~CtrlC()
{
#ifndef _WIN32
    ::sigaction(SIGINT, &handlers_->oldInt, nullptr);
    ::sigaction(SIGTERM, &handlers_->oldTerm, nullptr);
    ::sigaction(SIGPIPE, &handlers_->oldPipe, nullptr);
    ::sigaction(SIGHUP, &handlers_->oldHup, nullptr);
    // The old handlers are back by now, so closing the pipe comes after the last use of onSignal.
    // The notifier goes before the descriptor it watches.
    g_wakeWrite = -1;
    delete handlers_->notifier;
    for (const int fd : handlers_->pipe)
        if (fd >= 0)
            ::close(fd);
#else
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#endif
    g_ctrlC = nullptr;
    delete handlers_;
}

// Blocks the signals for the calling thread, so the system delivers them to another thread that
// leaves them open. Threads started from it inherit the block.
void keepCtrlCOffThisThread()
{
#ifndef _WIN32
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

void CtrlC::arrived()
{
    ++count_;
    if (count_ == 1)
        emit finishing();
    else if (count_ == 2)
        emit stopping();
}

} // namespace vantrel::cli
