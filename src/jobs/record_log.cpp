#include "jobs/record_log.h"

#include "link/thread_handoff.h"

#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vantrel::jobs {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

#ifdef _WIN32
int openForAppending(const char* name)
{
    return ::_open(name, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}
long long writeSome(int fd, const char* data, std::size_t size)
{
    return ::_write(fd, data, unsigned(size));
}
int syncData(int fd)
{
    return ::_commit(fd);
}
std::int64_t regularFileSize(int fd)
{
    struct _stat64 info = {};
    return ::_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFREG) != 0 ? info.st_size : -1;
}
char lastByte(const std::string& name, std::int64_t size)
{
    const int reader = ::_open(name.c_str(), _O_RDONLY | _O_BINARY);
    char last = '\n';
    if (reader >= 0 &&
        (::_lseeki64(reader, size - 1, SEEK_SET) < 0 || ::_read(reader, &last, 1) != 1))
        last = '\n';
    if (reader >= 0)
        ::_close(reader);
    return last;
}
void closeFile(int fd)
{
    ::_close(fd);
}
#else
// O_NONBLOCK only for the opening: a FIFO nobody reads is refused instead of waited on.
// A record is never written through a symbolic link (ELOOP).
int openForAppending(const char* name)
{
    const int fd =
        ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
long long writeSome(int fd, const char* data, std::size_t size)
{
    return ::write(fd, data, size);
}
int syncData(int fd)
{
    return ::fdatasync(fd);
}
std::int64_t regularFileSize(int fd)
{
    struct stat info = {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? std::int64_t(info.st_size) : -1;
}
// Read through a handle of its own: the record's is write-only.
char lastByte(const std::string& name, std::int64_t size)
{
    const int reader = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    char last = '\n';
    if (reader >= 0 && ::pread(reader, &last, 1, off_t(size - 1)) != 1)
        last = '\n';
    if (reader >= 0)
        ::close(reader);
    return last;
}
void closeFile(int fd)
{
    ::close(fd);
}
#endif

} // namespace

RecordLog::RecordLog(QObject* parent) : QObject(parent) {}

RecordLog::~RecordLog()
{
    if (fd_ < 0)
        return;
    syncEverything();
    stopSyncing();
    closeFile(fd_);
}

void RecordLog::stopSyncing()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    if (syncer_.joinable())
        syncer_.join();
}

std::error_code RecordLog::open(const std::string& fileName)
{
    fileName_ = fileName;
    fd_ = openForAppending(fileName.c_str());
    if (fd_ < 0)
        return lastError();
    const std::int64_t size = regularFileSize(fd_);
    if (size > 0 && lastByte(fileName, size) != '\n') {
        std::error_code why = writeAll("\n");
        if (!why && syncData(fd_) != 0)
            why = lastError();
        if (why) {
            closeFile(fd_);
            fd_ = -1;
            return why;
        }
    }
    // A device or a FIFO keeps nothing to sync; only its writing can fail.
    if (size >= 0)
        syncer_ = std::thread([this] { syncLoop(); });
    return {};
}

std::error_code RecordLog::writeAll(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const long long n = writeSome(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::error_code why =
                n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
            lineCut_ = lineCut_ || done > 0;
            return why;
        }
        done += std::size_t(n);
    }
    return {};
}

void RecordLog::append(const std::string& text, Written written)
{
    Pending line{++appended_, std::move(written), {}};
    if (fd_ < 0) {
        line.error = std::make_error_code(std::errc::bad_file_descriptor);
    } else {
        if (lineCut_) {
            line.error = writeAll("\n");
            lineCut_ = bool(line.error);
        }
        if (!line.error)
            line.error = writeAll(text);
    }
    pending_.push_back(std::move(line));
    requestSync();
}

void RecordLog::requestSync()
{
    if (std::exchange(syncRequested_, true))
        return;
    // After the turn: the lines of every door that ends in it share the sync.
    QMetaObject::invokeMethod(
        this,
        [this] {
            syncRequested_ = false;
            if (!syncer_.joinable()) {
                tellSynced();
                return;
            }
            std::lock_guard lock(mutex_);
            syncWanted_ = appended_;
            wake_.notify_one();
        },
        Qt::QueuedConnection);
}

void RecordLog::syncLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || syncWanted_ > syncedUpTo_; });
        if (syncWanted_ <= syncedUpTo_)
            return; // quit_, with nothing left to sync
        const std::int64_t upTo = syncWanted_;
        lock.unlock();
        const int result = syncData(fd_);
        const std::error_code why = result == 0 ? std::error_code() : lastError();
        lock.lock();
        if (why && !syncFailure_)
            syncFailure_ = why;
        syncedUpTo_ = upTo;
        ++syncs_;
        synced_.notify_all();
        postToThread(this, [this] { tellSynced(); });
    }
}

void RecordLog::tellSynced()
{
    std::int64_t upTo = appended_;
    std::error_code syncFailure;
    if (syncer_.joinable()) {
        std::lock_guard lock(mutex_);
        upTo = syncedUpTo_;
        syncFailure = syncFailure_;
    }
    while (!pending_.empty() && pending_.front().line <= upTo) {
        Pending line = std::move(pending_.front());
        pending_.pop_front();
        const LineWritten written{line.error ? line.error : syncFailure};
        if (!written.ok() && notWritten_++ == 0)
            firstFailure_ = written.error;
        if (line.written)
            line.written(written);
    }
}

void RecordLog::syncEverything()
{
    if (!syncer_.joinable())
        return;
    std::unique_lock lock(mutex_);
    syncWanted_ = appended_;
    wake_.notify_one();
    synced_.wait(lock, [this] { return syncedUpTo_ >= appended_; });
}

void RecordLog::finish()
{
    syncEverything();
    tellSynced();
}

std::int64_t RecordLog::syncs() const
{
    std::lock_guard lock(mutex_);
    return syncs_;
}

} // namespace vantrel::jobs
