// The site lock's system calls, built for Windows and for this host from the same driver: a
// second handle is refused while the first holds the file, reads who holds it, and has the
// file once the first lets go; a folder under the name is refused. Prints one "ok:" line a
// check; "FAIL:" and exit code 1 on the first that does not hold.
// Usage: lock_file DIR
#include "link/lock_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdio>
#include <string>

using namespace vantrel;

namespace {

lock_file::NativePath nativePath(const std::string& path)
{
#ifdef _WIN32
    const int size = MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), wide.data(), size);
    return wide;
#else
    return path;
#endif
}

bool makeFolder(const std::string& path)
{
#ifdef _WIN32
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
#else
    return ::mkdir(path.c_str(), 0755) == 0;
#endif
}

int failures = 0;

void check(bool holds, const char* what)
{
    std::printf("%s: %s\n", holds ? "ok" : "FAIL", what);
    if (!holds)
        ++failures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lock_file DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    const lock_file::NativePath path = nativePath(dir + separator + "record.jsonl.lock");
    unsigned long error = 0;

    const lock_file::Opened first = lock_file::open(path);
    check(first.handle != lock_file::kNoHandle, "the lock file is made");
    if (first.handle == lock_file::kNoHandle)
        return 1;
    check(lock_file::tryLock(first.handle, &error) == lock_file::Lock::Taken, "the first takes it");
    check(lock_file::replaceContent(first.handle, "holder one\n", &error), "it says who holds it");

    const lock_file::Opened second = lock_file::open(path);
    check(second.handle != lock_file::kNoHandle, "a second handle opens it");
    check(lock_file::tryLock(second.handle, &error) == lock_file::Lock::HeldElsewhere,
          "a second handle is refused while the first holds it");
    check(lock_file::contentOf(second.handle, 4097) == "holder one\n",
          "the refused handle reads who holds it");
    lock_file::close(second.handle);

    lock_file::releaseHeld(first.handle, path);
    const lock_file::Opened third = lock_file::open(path);
    check(third.handle != lock_file::kNoHandle &&
              lock_file::tryLock(third.handle, &error) == lock_file::Lock::Taken,
          "once let go, the next handle takes it");
    check(lock_file::contentOf(third.handle, 4097).empty(),
          "a file let go of no longer says who held it");
    lock_file::releaseHeld(third.handle, path);

    const std::string folder = dir + separator + "folder.lock";
    check(makeFolder(folder), "a folder is made under a lock file's name");
    const lock_file::Opened onFolder = lock_file::open(nativePath(folder));
    check(onFolder.handle == lock_file::kNoHandle &&
              (onFolder.notAFile || !lock_file::systemText(onFolder.error).empty()),
          "a folder under the name is refused with a reason");
    return failures == 0 ? 0 : 1;
}
