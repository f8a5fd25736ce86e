#include "reader_sim.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace readersim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCr = '\r';
constexpr char kSlipEnd = static_cast<char>(0xC0);
constexpr char kSlipEsc = static_cast<char>(0xDB);
constexpr char kSlipEscEnd = static_cast<char>(0xDC);
constexpr char kSlipEscEsc = static_cast<char>(0xDD);

// The running firmware hands over to the boot-loader on this command (it ends with CR).
const std::string kBootCommand = std::string("RPOG") + kSlipEnd;
// The boot-loader's greeting frame, before its closing END byte.
const std::string kGreeting = "PROG";
const std::string kBootAck = "ASK106";

// A hang-up drops what the program has not read yet, so a port that vanishes after a
// reply first lets that reply settle and be read.
constexpr auto kVanishSettle = std::chrono::milliseconds{20};
constexpr auto kVanishGrace = std::chrono::milliseconds{500};

// A 9600-baud 8N1 line carries ten bits per byte.
constexpr double kWireBytesPerSecond = 960.0;

// The keys a set command may carry; "ZVER" is the reader's own and cannot be set.
const std::vector<std::string>& settableKeys()
{
    static const std::vector<std::string> keys = {"ZWGD", "ZDIR", "ZFMT", "ZARG", "ZNOC",
                                                  "ZFME", "ZARE", "ZFMM", "ZARM", "ZFMH",
                                                  "ZARH", "ZFMI", "ZARI", "ZBOR"};
    return keys;
}

bool isSettable(const std::string& key)
{
    const auto& keys = settableKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::chrono::microseconds wireTime(std::size_t bytes)
{
    return std::chrono::microseconds(
        static_cast<long long>(static_cast<double>(bytes) * 1e6 / kWireBytesPerSecond));
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

std::vector<std::pair<std::string, std::string>> defaultSettings()
{
    // The format string and the no-card text keep their escapes as typed text: backslash
    // followed by a letter, never the control byte.
    return {
        {"ZVER", "VR-SIM 1.0"},
        {"ZWGD", "26"},
        {"ZDIR", "0"},
        {"ZFMT", "%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"},
        {"ZARG", "b0 b1 b2 b3 b4 b5 b6 b7"},
        {"ZNOC", "No Card\\r\\n"},
        {"ZFME", ""},
        {"ZARE", ""},
        {"ZFMM", ""},
        {"ZARM", ""},
        {"ZFMH", ""},
        {"ZARH", ""},
        {"ZFMI", ""},
        {"ZARI", ""},
        {"ZBOR", "01234567"},
    };
}

struct ReaderSim::Impl
{
    // A piece of output that leaves at `due`; an entry with `vanish` set closes the port
    // instead, once everything before it has gone out.
    struct Outgoing
    {
        Clock::time_point due;
        std::string bytes;
        bool vanish = false;
    };

    mutable std::mutex mutex;
    std::condition_variable taskDone;

    Faults faults;
    std::vector<std::pair<std::string, std::string>> settings = defaultSettings();
    std::vector<std::pair<std::string, std::string>> stored = defaultSettings();

    std::vector<std::string> commands;
    std::string received;
    std::vector<std::uint8_t> image;

    // Reader state.
    std::string pending; // bytes of a command or frame not yet complete
    bool bootLoader = false;
    bool skipCrAfterBootCommand = false;
    bool greeted = false;
    int greetings = 0;
    int blocks = 0;
    int bootEntries = 0;

    // The line.
    std::string dir;
    std::string linkPath;
    int master = -1;
    int slave = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::deque<Outgoing> outQueue;
    std::string outBuffer; // due bytes the pty did not take yet
    Clock::time_point lastDue{};

    bool vanishPending = false;
    Clock::time_point lastReceived{};

    std::thread thread;
    bool running = false;
    bool stopping = false;
    std::deque<std::function<void()>> tasks;
    std::uint64_t tasksQueued = 0;
    std::uint64_t tasksRun = 0;

    // --- pty -------------------------------------------------------------------------

    bool openPty(std::string* error)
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

    void closePty()
    {
        ::unlink(linkPath.c_str());
        closeFd(master);
        closeFd(slave);
        outQueue.clear();
        outBuffer.clear();
        pending.clear();
        vanishPending = false;
    }

    void wake()
    {
        if (wakeWrite >= 0) {
            const char c = 1;
            [[maybe_unused]] auto n = ::write(wakeWrite, &c, 1);
        }
    }

    // Runs `fn` on the serving thread (which owns the descriptors) and waits for it, or
    // right here when no thread serves.
    void runOnServer(std::unique_lock<std::mutex>& lock, std::function<void()> fn)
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

    // --- output ----------------------------------------------------------------------

    // Queues a reply after `delay`, in pieces `gap` apart, behind anything already queued
    // (a serial line sends one thing at a time).
    void schedule(const std::string& bytes, std::chrono::microseconds delay, std::size_t pieceSize,
                  std::chrono::milliseconds gap)
    {
        if (master < 0 || bytes.empty())
            return;
        auto due = std::max(Clock::now() + delay, lastDue);
        const std::size_t step = pieceSize == 0 ? bytes.size() : pieceSize;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            if (at > 0)
                due += gap;
            outQueue.push_back({due, bytes.substr(at, step)});
        }
        lastDue = due;
    }

    // The last reply still reaches the program: the port goes once the program has read
    // it (or has not read it for a while).
    void scheduleVanish()
    {
        if (master < 0)
            return;
        const auto due = std::max(Clock::now(), lastDue) + kVanishSettle;
        outQueue.push_back({due, {}, true});
        lastDue = due;
    }

    void reply(const std::string& key, std::string bytes, std::size_t receivedLength)
    {
        if (std::find(faults.silentKeys.begin(), faults.silentKeys.end(), key)
            != faults.silentKeys.end())
            return;
        if (const auto it = faults.ackOverride.find(key); it != faults.ackOverride.end())
            bytes = it->second;
        bytes.insert(0, faults.bytesBeforeReply);
        std::chrono::microseconds delay = faults.replyDelay;
        if (faults.paceAtWireTime)
            delay += wireTime(receivedLength + bytes.size());
        schedule(bytes, delay, faults.replyPieceSize, faults.pieceGap);
    }

    // --- the reader ------------------------------------------------------------------

    void onBytes(const char* data, std::size_t n)
    {
        received.append(data, n);
        lastReceived = Clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (bootLoader) {
                if (skipCrAfterBootCommand && pending.empty() && c == kCr) {
                    skipCrAfterBootCommand = false;
                    commands.back().push_back(c);
                    continue;
                }
                skipCrAfterBootCommand = false;
                pending.push_back(c);
                if (c == kSlipEnd) {
                    std::string frame;
                    frame.swap(pending);
                    onFrame(frame);
                }
            } else {
                pending.push_back(c);
                if (c == kCr) {
                    std::string command;
                    command.swap(pending);
                    onCommand(command);
                } else if (c == kSlipEnd && pending != kBootCommand) {
                    // A boot-loader frame reaching the running firmware: taken and ignored.
                    commands.push_back(pending);
                    pending.clear();
                }
            }
        }
    }

    void onCommand(const std::string& command)
    {
        commands.push_back(command);
        if (command.rfind(kBootCommand, 0) == 0) {
            bootLoader = true;
            greeted = false;
            greetings = 0;
            blocks = 0;
            ++bootEntries;
            return;
        }
        if (command.size() < 5)
            return;
        const std::string key = command.substr(0, 4);
        const std::string value = command.substr(4, command.size() - 5);
        if (key == faults.vanishOnKey) {
            scheduleVanish();
            return;
        }
        if (key == "ZGET") {
            if (!faults.lineBeforeReadReply.empty())
                schedule(faults.lineBeforeReadReply, std::chrono::microseconds{0}, 0, faults.pieceGap);
            std::string text;
            for (std::size_t i = 0; i < settings.size(); ++i) {
                if (i > 0)
                    text += '\t';
                text += settings[i].first + settings[i].second;
            }
            text += "\r\n";
            reply(key, text, command.size());
        } else if (key == "ZSAV") {
            stored = settings;
            reply(key, "ZSAV0\r", command.size());
        } else if (isSettable(key)) {
            const auto instead = faults.storeInstead.find(key);
            store(key, instead != faults.storeInstead.end() ? instead->second : value);
            std::string ack;
            if (key == "ZWGD" || key == "ZDIR")
                ack = command;
            else if (key == "ZNOC")
                ack = faults.crOnlyNoCardAck ? "ZNOC0\r" : "ZNOC0\r\n";
            else
                ack = key + "0\r";
            reply(key, ack, command.size());
        }
    }

    void store(const std::string& key, const std::string& value)
    {
        for (auto& entry : settings) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        settings.emplace_back(key, value);
    }

    void onFrame(const std::string& frame)
    {
        commands.push_back(frame);
        const std::string body = frame.substr(0, frame.size() - 1);
        if (body == "RPOG") {
            // The firmware's hand-over command again: the boot-loader starts over, and
            // the CR that follows it is no frame.
            skipCrAfterBootCommand = true;
            greeted = false;
            greetings = 0;
            blocks = 0;
            ++bootEntries;
            return;
        }
        // A greeting repeated before any block (the tool gave up waiting and greets
        // again) is still a greeting, not a block.
        if (body == kGreeting && blocks == 0) {
            ++greetings;
            if (faults.progAnswerOn > 0 && greetings == faults.progAnswerOn) {
                greeted = true;
                image.clear();
                reply("PROG", kBootAck, frame.size());
            } else if (greeted && greetings > faults.progAnswerOn && faults.progAnswerOn > 0) {
                reply("PROG", kBootAck, frame.size());
            }
            return;
        }
        if (!greeted)
            return;
        for (std::size_t i = 0; i < body.size(); ++i) {
            char c = body[i];
            if (c == kSlipEsc && i + 1 < body.size()) {
                const char next = body[++i];
                c = next == kSlipEscEnd ? kSlipEnd : next == kSlipEscEsc ? kSlipEsc : next;
            }
            image.push_back(static_cast<std::uint8_t>(c));
        }
        const int block = blocks++;
        if (block != faults.missingBlockAck)
            reply("BLOCK", kBootAck, frame.size());
        if (block == faults.vanishAfterBlock)
            scheduleVanish();
    }

    // --- serving thread --------------------------------------------------------------

    void serve()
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
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                        *restart - Clock::now());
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

    // When the boot-loader, having taken an upload, starts the firmware.
    std::optional<Clock::time_point> restartDue() const
    {
        if (!bootLoader || blocks == 0 || faults.restartAfterUpload.count() <= 0 || !outQueue.empty())
            return std::nullopt;
        // Quiet both ways: a paced acknowledgement still on its way is no quiet line.
        return std::max(lastReceived, lastDue) + faults.restartAfterUpload;
    }

    void restartFirmware()
    {
        bootLoader = false;
        skipCrAfterBootCommand = false;
        greeted = false;
        blocks = 0;
        pending.clear();
        if (!faults.versionAfterUpload.empty())
            store("ZVER", faults.versionAfterUpload);
    }

    bool unreadByProgram() const
    {
        int queued = 0;
        return slave >= 0 && ::ioctl(slave, FIONREAD, &queued) == 0 && queued > 0;
    }

    void flushOut()
    {
        while (master >= 0 && !outBuffer.empty()) {
            const ssize_t n = ::write(master, outBuffer.data(), outBuffer.size());
            if (n <= 0)
                return;
            outBuffer.erase(0, static_cast<std::size_t>(n));
        }
    }
};

ReaderSim::ReaderSim(Faults faults)
    : impl_(std::make_unique<Impl>())
{
    impl_->faults = std::move(faults);
}

ReaderSim::~ReaderSim()
{
    stop();
}

bool ReaderSim::start(std::string* error)
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (impl_->running)
        return true;
    char pattern[] = "/tmp/reader-sim-XXXXXX";
    if (!::mkdtemp(pattern)) {
        if (error)
            *error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    impl_->dir = pattern;
    impl_->linkPath = impl_->dir + "/ttyREADER";
    int pipeFds[2];
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("pipe: ") + std::strerror(errno);
        ::rmdir(impl_->dir.c_str());
        return false;
    }
    impl_->wakeRead = pipeFds[0];
    impl_->wakeWrite = pipeFds[1];
    if (!impl_->openPty(error)) {
        closeFd(impl_->wakeRead);
        closeFd(impl_->wakeWrite);
        ::rmdir(impl_->dir.c_str());
        return false;
    }
    impl_->stopping = false;
    impl_->running = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
    return true;
}

void ReaderSim::stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->running)
            return;
        impl_->stopping = true;
        impl_->wake();
        thread = std::move(impl_->thread);
    }
    thread.join();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->running = false;
    impl_->taskDone.notify_all();
    impl_->closePty();
    closeFd(impl_->wakeRead);
    closeFd(impl_->wakeWrite);
    ::rmdir(impl_->dir.c_str());
}

std::string ReaderSim::portPath() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->linkPath;
}

void ReaderSim::vanish()
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->runOnServer(lock, [impl = impl_.get()] { impl->closePty(); });
}

bool ReaderSim::reappear()
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (!impl_->running)
        return false;
    bool ok = true;
    impl_->runOnServer(lock, [impl = impl_.get(), &ok] {
        impl->closePty();
        ok = impl->openPty(nullptr);
    });
    return ok;
}

void ReaderSim::setFaults(Faults faults)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults = std::move(faults);
}

std::map<std::string, std::string> ReaderSim::settings() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return {impl_->settings.begin(), impl_->settings.end()};
}

void ReaderSim::setSettings(std::map<std::string, std::string> settings)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Known keys keep the reader's own listing order; keys missing from `settings` are
    // left out of the reply, and unknown ones follow at the end.
    std::vector<std::pair<std::string, std::string>> ordered;
    for (const auto& [key, value] : defaultSettings()) {
        (void)value;
        if (const auto it = settings.find(key); it != settings.end()) {
            ordered.emplace_back(it->first, it->second);
            settings.erase(it);
        }
    }
    for (auto& entry : settings)
        ordered.emplace_back(entry.first, entry.second);
    impl_->settings = std::move(ordered);
}

std::map<std::string, std::string> ReaderSim::storedSettings() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return {impl_->stored.begin(), impl_->stored.end()};
}

std::vector<std::string> ReaderSim::commands() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->commands;
}

std::string ReaderSim::receivedBytes() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

std::vector<std::uint8_t> ReaderSim::bootImage() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->image;
}

void ReaderSim::clearRecord()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->commands.clear();
    impl_->received.clear();
    impl_->image.clear();
}

void ReaderSim::send(std::string bytes, std::size_t pieceSize, std::chrono::milliseconds gap)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->schedule(bytes, std::chrono::microseconds{0}, pieceSize, gap);
    impl_->wake();
}

bool ReaderSim::inBootLoader() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->bootLoader;
}

int ReaderSim::bootLoaderEntries() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->bootEntries;
}

int ReaderSim::greetingsReceived() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->greetings;
}

int ReaderSim::blocksReceived() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->blocks;
}

void ReaderSim::leaveBootLoader()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->bootLoader = false;
    impl_->skipCrAfterBootCommand = false;
    impl_->greeted = false;
    impl_->pending.clear();
}

} // namespace readersim
