#include "link/lock_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::lock_file {

Opened open(const NativePath& path)
{
    // Never through a symbolic link, and without blocking on a FIFO of that name.
    const int descriptor =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (descriptor < 0)
        return {kNoHandle, false, static_cast<unsigned long>(errno)};
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {kNoHandle, true, 0};
    }
    return {descriptor, false, 0};
}

Lock tryLock(Handle handle, unsigned long* error)
{
    // flock, not fcntl: its lock belongs to the open file, so that a second taker in this
    // very process is refused as well.
    if (::flock(int(handle), LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    *error = static_cast<unsigned long>(errno);
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Failed;
}

std::string contentOf(Handle handle, std::size_t limit)
{
    std::string bytes(limit, '\0');
    std::size_t total = 0;
    while (total < limit) {
        const ssize_t n = ::pread(int(handle), bytes.data() + total, limit - total, off_t(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += std::size_t(n);
    }
    bytes.resize(total);
    return bytes;
}

bool stillNamedBy(Handle handle, const NativePath& path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(int(handle), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool replaceContent(Handle handle, const std::string& bytes, unsigned long* error)
{
    if (::ftruncate(int(handle), 0) == 0 &&
        ::pwrite(int(handle), bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()))
        return true;
    *error = static_cast<unsigned long>(errno);
    return false;
}

void close(Handle handle)
{
    ::close(int(handle));
}

void releaseHeld(Handle handle, const NativePath& path)
{
    // Removed while still held, so that no taker can lock this file once it is gone from
    // the folder; one that opened it meanwhile finds it no longer named and tries anew.
    if (stillNamedBy(handle, path))
        ::unlink(path.c_str());
    ::close(int(handle));
}

std::string systemText(unsigned long error)
{
    return std::strerror(int(error));
}

} // namespace vantrel::lock_file
