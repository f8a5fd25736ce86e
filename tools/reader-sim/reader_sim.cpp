// The simulated reader's public face, and the dispatch of received bytes to the running
// firmware's commands or the boot-loader's frames.
#include "reader_sim_impl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace readersim {

// Collects received bytes in one pending buffer and cuts it at CR into commands while the firmware
// runs, or at 0xC0 into frames while the boot-loader does. The calls that read or change the
// reader's state lock the one mutex in Impl before touching it. start() sets up directory, wake
// pipe and pty before the serving thread, and stop() joins that thread before taking them down.
// Opening and closing the port in between goes through runOnServer(), and unprompted output
// through schedule() and wake().
std::vector<std::pair<std::string, std::string>>
inListingOrder(std::map<std::string, std::string> settings)
{
    std::vector<std::pair<std::string, std::string>> ordered;
    for (const auto& [key, value] : defaultSettings()) {
        (void)value;
        if (const auto it = settings.find(key); it != settings.end()) {
            ordered.emplace_back(it->first, it->second);
            // Erasing what is placed leaves only unknown keys for the loop below. If the defaults
            // listed B before A, an input of A, B and C would come out as B, A, C.
            settings.erase(it);
        }
    }
    for (auto& entry : settings)
        ordered.emplace_back(entry.first, entry.second);
    return ordered;
}

void ReaderSim::Impl::onBytes(const char* data, std::size_t n)
{
    received.append(data, n);
    lastReceived = Clock::now();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = data[i];
        // Checked for each byte, since handling a command may switch modes in the middle of a
        // chunk.
        if (bootLoader) {
            if (skipCrAfterBootCommand && pending.empty() && c == kCr) {
                skipCrAfterBootCommand = false;
                commands.back().push_back(c);
                continue;
            }
            // Only the first byte after the switch can be the skipped CR; a later one is frame
            // data.
            skipCrAfterBootCommand = false;
            pending.push_back(c);
            if (c == kSlipEnd) {
                std::string frame;
                // The swap empties pending before the handler runs, so the next byte starts a new
                // frame whatever the handler does.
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
                // "PROG" 0xC0 is dropped here, whereas "RPOG" 0xC0 equals kBootCommand, stays
                // pending and reaches onCommand() with its CR.
                pending.clear();
            }
        }
    }
}

ReaderSim::ReaderSim(Faults faults) : impl_(std::make_unique<Impl>())
{
    impl_->faults = std::move(faults);
}

ReaderSim::~ReaderSim()
{
    // Destroying a std::thread that is still joinable would end the program. After an earlier
    // stop() this returns at once.
    stop();
}

// Each failing step undoes the ones before it. A start after stop() makes a new directory, so
// portPath() must be read again.
bool ReaderSim::start(std::string* error)
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (impl_->running)
        return true;
    // A writable array, because mkdtemp() puts the chosen name in place of the X's.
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
    // stop() leaves this set, so a restart clears it before the new thread can see it.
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
        // Moved out so that the join happens without the mutex, which the serving thread may need
        // in order to finish.
        thread = std::move(impl_->thread);
    }
    thread.join();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->running = false;
    // Comes after running turned false, so that a woken waiter finds no thread left to run its
    // task.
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
    // The task writes to a local of this call, so the wait must not end while the task can still
    // run.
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
    // The map sorts by key, so the reader's listing order is lost here.
    return {impl_->settings.begin(), impl_->settings.end()};
}

void ReaderSim::setSettings(std::map<std::string, std::string> settings)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Replaces the whole set: a default key not given is gone. The stored settings stay as they
    // were.
    impl_->settings = inListingOrder(std::move(settings));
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

// Counters and pending stay. If "ZG" came before and "ET" CR after, the command is still completed
// as "ZGET" CR, but received holds only "ET" CR.
void ReaderSim::clearRecord()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->commands.clear();
    impl_->received.clear();
    impl_->image.clear();
    impl_->acknowledgements.clear();
}

void ReaderSim::send(const std::string& bytes, std::size_t pieceSize, std::chrono::milliseconds gap)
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

std::vector<Acknowledgement> ReaderSim::acknowledgements() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->acknowledgements;
}

void ReaderSim::leaveBootLoader()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->bootLoader = false;
    impl_->skipCrAfterBootCommand = false;
    impl_->greeted = false;
    // Otherwise the rest of a cut-off frame would become the start of the next command. The
    // greeting and block counts remain readable.
    impl_->pending.clear();
}

void ReaderSim::enterBootLoader()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->bootLoader = true;
    impl_->skipCrAfterBootCommand = false;
    impl_->greeted = false;
    // A new session counts from 0, while bootEntries, the image and the acknowledgements are kept.
    impl_->greetings = 0;
    impl_->blocks = 0;
    impl_->pending.clear();
}

} // namespace readersim
