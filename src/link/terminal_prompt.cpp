/*
 * Asks for one line on the controlling terminal with the echo off and gives it back with how the
 * asking ended. askWithoutEcho() opens the terminal and lets askOnce() put the question while two
 * scope guards hold the signal handlers and the terminal's modes. The handlers only note a signal
 * in g_caughtSignal, which cuts the read short; once both guards have undone their work, the
 * signal is raised again, and after a stop the question is repeated.
 */
#include "link/terminal_prompt.h"

#include <QtGlobal>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace vantrel {

#ifdef Q_OS_UNIX

namespace {

// Longer lines are cut here; no passphrase comes near it.
constexpr std::size_t kLongestAnswer = 1024;

constexpr std::array kCaughtSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

// Holds one signal only: a later one overwrites an earlier one.
volatile std::sig_atomic_t g_caughtSignal = 0;

void noteSignal(int signal)
{
    g_caughtSignal = signal;
}

// While the echo is off, a signal only interrupts the read (no SA_RESTART): the terminal
// is put back before it takes effect.
class CaughtSignals
{
public:
    CaughtSignals()
    {
        g_caughtSignal = 0;
        struct sigaction action = {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kCaughtSignals.size(); ++i)
            ::sigaction(kCaughtSignals[i], &action, &saved_[i]);
    }
    ~CaughtSignals()
    {
        for (std::size_t i = 0; i < kCaughtSignals.size(); ++i)
            ::sigaction(kCaughtSignals[i], &saved_[i], nullptr);
    }
    CaughtSignals(const CaughtSignals&) = delete;
    CaughtSignals& operator=(const CaughtSignals&) = delete;

private:
    std::array<struct sigaction, kCaughtSignals.size()> saved_{};
};

class EchoOff
{
public:
    explicit EchoOff(int tty) : tty_(tty)
    {
        if (::tcgetattr(tty_, &saved_) != 0)
            return;
        termios quiet = saved_;
        // Line editing and the signal keys stay on; ECHONL goes too, since it echoes a line's end
        // even without ECHO.
        quiet.c_lflag &= ~tcflag_t(ECHO | ECHONL);
        changed_ = ::tcsetattr(tty_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (!changed_)
            return;
        while (::tcsetattr(tty_, TCSAFLUSH, &saved_) != 0 && errno == EINTR) {
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int tty_;
    termios saved_{};
    // True only once the modes were read and changed, so the destructor never writes back modes it
    // does not have.
    bool changed_ = false;
};

void writeAll(int tty, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(tty, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR && g_caughtSignal == 0)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// One question; the signal that cut it short is in g_caughtSignal.
TerminalAnswer askOnce(int tty, const QByteArray& prompt)
{
    // Declared before the echo guard and so destroyed after it: the handlers still catch signals
    // while the modes are put back.
    const CaughtSignals caught;
    const EchoOff echoOff(tty);
    writeAll(tty, prompt);
    QByteArray line;
    // Room for the longest answer at once, so that growing leaves no copies of the secret in freed
    // memory.
    line.reserve(qsizetype(kLongestAnswer));
    TerminalAnswer answer;
    answer.kind = TerminalAnswer::Kind::Closed;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(tty, &c, 1);
        if (n == 1) {
            if (c == '\n' || c == '\r') {
                answer.kind = TerminalAnswer::Kind::Typed;
                break;
            }
            // Of 1030 bytes typed, the first 1024 are kept; the rest are still read, up to the
            // line's end.
            if (line.size() < qsizetype(kLongestAnswer))
                line.append(c);
            continue;
        }
        if (n < 0 && errno == EINTR && g_caughtSignal == 0)
            continue;
        break;
    }
    // The line's end was not echoed either.
    writeAll(tty, QByteArrayLiteral("\n"));
    // A signal can arrive after the line's end was read; the text is then wiped as well, and the
    // caller replaces the answer or asks again.
    if (answer.kind == TerminalAnswer::Kind::Typed && g_caughtSignal == 0)
        answer.text = Passphrase(std::move(line));
    else
        wipeBytes(line);
    return answer;
}

bool isStop(int signal)
{
    return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

} // namespace

TerminalAnswer askWithoutEcho(const QString& prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return TerminalAnswer{};
    const QByteArray promptBytes = prompt.toLocal8Bit();
    TerminalAnswer answer;
    for (;;) {
        answer = askOnce(tty, promptBytes);
        const int signal = g_caughtSignal;
        if (signal == 0)
            break;
        // The terminal and the handlers are back: the signal does what it always does.
        ::kill(::getpid(), signal);
        // After a stop, the program goes on from here once continued, and the loop asks afresh.
        if (!isStop(signal)) {
            // Ignored or handled by the program: no passphrase, all the same.
            answer = TerminalAnswer{TerminalAnswer::Kind::Closed, {}};
            break;
        }
    }
    ::close(tty);
    return answer;
}

#else

TerminalAnswer askWithoutEcho(const QString&)
{
    return TerminalAnswer{};
}

#endif

} // namespace vantrel
