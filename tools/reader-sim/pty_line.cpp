// The simulated reader's line: a pseudo-terminal behind a stable path, the output queue
// that paces replies and the serving thread that owns the descriptors.
#include "reader_sim_impl.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace readersim {

bool ReaderSim::Impl::openPty(std::string* error)
{
    const auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        closeFd(master);
        closeFd(slave);
        return false;
    };
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return fail("posix_openpt");
    if (::grantpt(master) != 0)
        return fail("grantpt");
    if (::unlockpt(master) != 0)
        return fail("unlockpt");
    char name[256] = {};
    if (::ptsname_r(master, name, sizeof name) != 0)
        return fail("ptsname");
    // Holding the slave open ourselves keeps the master from seeing a hang-up each time
    // the program closes the port.
    slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0)
        return fail("open slave");
    termios tio{};
    if (::tcgetattr(slave, &tio) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(slave, TCSANOW, &tio) != 0)
        return fail("tcsetattr");
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    // The link is replaced in one step, so a program never finds the path missing
    // while the reader reappears.
    const std::string tmpLink = linkPath + ".new";
    ::unlink(tmpLink.c_str());
    if (::symlink(name, tmpLink.c_str()) != 0)
        return fail("symlink");
    if (::rename(tmpLink.c_str(), linkPath.c_str()) != 0) {
        ::unlink(tmpLink.c_str());
        return fail("rename");
    }
    return true;
}

void ReaderSim::Impl::closePty()
{
    ::unlink(linkPath.c_str());
    closeFd(master);
    closeFd(slave);
    outQueue.clear();
    outBuffer.clear();
    pending.clear();
    vanishPending = false;
}

void ReaderSim::Impl::wake()
{
    if (wakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(wakeWrite, &c, 1);
    }
}

// Runs `fn` on the serving thread (which owns the descriptors) and waits for it, or
// right here when no thread serves.
void ReaderSim::Impl::runOnServer(std::unique_lock<std::mutex>& lock, std::function<void()> fn)
{
    if (!running || std::this_thread::get_id() == thread.get_id()) {
        fn();
        return;
    }
    tasks.push_back(std::move(fn));
    const auto ticket = ++tasksQueued;
    wake();
    taskDone.wait(lock, [&] { return tasksRun >= ticket || !running; });
}

// Queues a reply after `delay`, in pieces `gap` apart, behind anything already queued
// (a serial line sends one thing at a time).
void ReaderSim::Impl::schedule(const std::string& bytes, std::chrono::microseconds delay,
                               std::size_t pieceSize, std::chrono::milliseconds gap,
                               std::optional<int> acknowledges)
{
    if (master < 0 || bytes.empty())
        return;
    auto due = std::max(Clock::now() + delay, lastDue);
    const std::size_t step = pieceSize == 0 ? bytes.size() : pieceSize;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        if (at > 0)
            due += gap;
        outQueue.push_back({due, bytes.substr(at, step), false, std::nullopt});
    }
    outQueue.back().acknowledges = acknowledges;
    lastDue = due;
}

// The last reply still reaches the program: the port goes once the program has read
// it (or has not read it for a while).
void ReaderSim::Impl::scheduleVanish()
{
    if (master < 0)
        return;
    const auto due = std::max(Clock::now(), lastDue) + kVanishSettle;
    outQueue.push_back({due, {}, true, std::nullopt});
    lastDue = due;
}

void ReaderSim::Impl::reply(const std::string& key, std::string bytes, std::size_t receivedLength,
                            std::optional<int> acknowledges)
{
    if (std::find(faults.silentKeys.begin(), faults.silentKeys.end(), key) !=
        faults.silentKeys.end())
        return;
    if (const auto it = faults.ackOverride.find(key); it != faults.ackOverride.end())
        bytes = it->second;
    bytes.insert(0, faults.bytesBeforeReply);
    std::chrono::microseconds delay = faults.replyDelay;
    if (faults.paceAtWireTime)
        delay += std::chrono::duration_cast<std::chrono::microseconds>(
            wireTime(receivedLength + bytes.size()));
    schedule(bytes, delay, faults.replyPieceSize, faults.pieceGap, acknowledges);
}

void ReaderSim::Impl::serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    char buf[4096];
    while (!stopping) {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
            ++tasksRun;
            taskDone.notify_all();
        }
        if (stopping)
            break;

        const auto now = Clock::now();
        while (!outQueue.empty() && outQueue.front().due <= now) {
            if (outQueue.front().vanish) {
                flushOut();
                const bool unread = !outBuffer.empty() || unreadByProgram();
                if (unread && now < outQueue.front().due + kVanishGrace) {
                    vanishPending = true;
                    break;
                }
                vanishPending = false;
                closePty();
                break;
            }
            Outgoing item = std::move(outQueue.front());
            outQueue.pop_front();
            outBuffer += item.bytes;
            // One write per piece, so that each piece reaches the program as an
            // arrival of its own.
            flushOut();
            if (item.acknowledges) {
                // What the boot-loader had taken by the time its answer left: a frame
                // already in means the host sent it before this answer reached it.
                acknowledgements.push_back({*item.acknowledges, greetings, blocks});
            }
        }
        flushOut();

        int timeoutMs = -1;
        if (!outQueue.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(
                outQueue.front().due - Clock::now());
            timeoutMs = static_cast<int>(std::max<long long>(0, (wait.count() + 999) / 1000));
        }
        if (const auto restart = restartDue()) {
            if (*restart <= Clock::now()) {
                restartFirmware();
            } else {
                const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*restart - Clock::now());
                const int ms = static_cast<int>(wait.count()) + 1;
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
            }
        }
        if (vanishPending || !outBuffer.empty())
            timeoutMs = 5;

        pollfd fds[2] = {{wakeRead, POLLIN, 0}, {master, POLLIN, 0}};
        if (!outBuffer.empty())
            fds[1].events |= POLLOUT;
        const nfds_t count = master >= 0 ? 2 : 1;
        lock.unlock();
        const int rc = ::poll(fds, count, timeoutMs);
        lock.lock();
        if (rc < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (count == 2 && master >= 0 && (fds[1].revents & POLLIN)) {
            while (true) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                onBytes(buf, static_cast<std::size_t>(n));
            }
        }
    }
}

bool ReaderSim::Impl::unreadByProgram() const
{
    int queued = 0;
    return slave >= 0 && ::ioctl(slave, FIONREAD, &queued) == 0 && queued > 0;
}

void ReaderSim::Impl::flushOut()
{
    while (master >= 0 && !outBuffer.empty()) {
        const ssize_t n = ::write(master, outBuffer.data(), outBuffer.size());
        if (n <= 0)
            return;
        outBuffer.erase(0, static_cast<std::size_t>(n));
    }
}

} // namespace readersim
