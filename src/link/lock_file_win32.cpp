#include "link/lock_file.h"

#include <windows.h>

namespace vantrel::lock_file {

namespace {

HANDLE native(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The byte locked lies far beyond any content: a Windows lock keeps every other handle
// from reading what it covers, and a refused taker reads who holds the file.
OVERLAPPED lockedByte()
{
    OVERLAPPED at = {};
    at.OffsetHigh = 0x40000000;
    return at;
}

} // namespace

Opened open(const NativePath& path)
{
    // A link opened as itself, not as the file it names, so that it can be refused.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {kNoHandle, false, GetLastError()};
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        return {kNoHandle, true, 0};
    }
    return {reinterpret_cast<Handle>(file), false, 0};
}

Lock tryLock(Handle handle, unsigned long* error)
{
    OVERLAPPED at = lockedByte();
    if (LockFileEx(native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at))
        return Lock::Taken;
    *error = GetLastError();
    return *error == ERROR_LOCK_VIOLATION ? Lock::HeldElsewhere : Lock::Failed;
}

std::string contentOf(Handle handle, std::size_t limit)
{
    std::string bytes(limit, '\0');
    std::size_t total = 0;
    while (total < limit) {
        OVERLAPPED at = {};
        at.Offset = DWORD(total);
        DWORD n = 0;
        if (!ReadFile(native(handle), bytes.data() + total, DWORD(limit - total), &n, &at) ||
            n == 0)
            break;
        total += n;
    }
    bytes.resize(total);
    return bytes;
}

bool stillNamedBy(Handle, const NativePath&)
{
    // Nobody removes a lock file here (see releaseHeld).
    return true;
}

bool replaceContent(Handle handle, const std::string& bytes, unsigned long* error)
{
    const LARGE_INTEGER start = {};
    DWORD written = 0;
    if (SetFilePointerEx(native(handle), start, nullptr, FILE_BEGIN) &&
        SetEndOfFile(native(handle)) &&
        WriteFile(native(handle), bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
        written == bytes.size())
        return true;
    *error = GetLastError();
    return false;
}

void close(Handle handle)
{
    // The system lets go of a closed handle's locks only in its own time: at once here.
    OVERLAPPED at = lockedByte();
    UnlockFileEx(native(handle), 0, 1, 0, &at);
    CloseHandle(native(handle));
}

void releaseHeld(Handle handle, const NativePath&)
{
    unsigned long ignored = 0;
    replaceContent(handle, std::string(), &ignored);
    close(handle);
}

std::string systemText(unsigned long error)
{
    char* text = nullptr;
    const DWORD size = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string words = size != 0 && text ? std::string(text, size) : std::string();
    LocalFree(text);
    // "Access is denied.\r\n" as the other systems say it: "Access is denied".
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.'))
        words.pop_back();
    return words.empty() ? "error " + std::to_string(error) : words;
}

} // namespace vantrel::lock_file
