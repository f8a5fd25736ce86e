#pragma once
// The system's part of the site's lock, in plain POSIX or Win32 terms (the Win32 part is built
// and run on its own under wine): a file opened without following a link, held with the
// system's exclusive lock, which the system lets go of when the process ends however it ends,
// and read and rewritten whole.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::lock_file {

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

struct Opened
{
    Handle handle = kNoHandle;
    bool notAFile = false;   // a link, a FIFO or a device has the name; nothing opened
    unsigned long error = 0; // why it could not be opened (errno, or GetLastError on Windows)
};

// The file, made empty when there is none.
Opened open(const NativePath& path);

enum class Lock { Taken, HeldElsewhere, Failed };
// Never waits: a file another handle holds is HeldElsewhere, in this process or another.
Lock tryLock(Handle handle, unsigned long* error);

// At most `limit` bytes from its beginning, whoever holds it.
std::string contentOf(Handle handle, std::size_t limit);
// Whether the path still names this very file: on POSIX a holder removes its file as it lets
// go, and one who locked it just then holds a file no one else will find.
bool stillNamedBy(Handle handle, const NativePath& path);
// The whole content replaced by `bytes`; false with `error` when it could not be.
bool replaceContent(Handle handle, const std::string& bytes, unsigned long* error);

void close(Handle handle);
// Lets go of a held file, which then no longer says who held it: removed first on POSIX;
// emptied on Windows, where a file removed while others have it open blocks its name until
// they close it.
void releaseHeld(Handle handle, const NativePath& path);

// The system's words for an error number of this file's functions.
std::string systemText(unsigned long error);

} // namespace vantrel::lock_file
