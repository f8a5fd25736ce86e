/*
 * Reads the values under one registry key into a list of port names. The key is opened and
 * measured first, so that one pair of buffers can serve the whole enumeration. A failed open or
 * measurement gives an empty list, while a value that is not text ends the reading with an
 * exception that carries the names gathered so far.
 */
#include "link/port_search_win32.h"

#include <windows.h>

namespace vantrel {

namespace {

// Closes the key on every way out, the throw included. Copying is deleted because two owners would
// close it twice.
class KeyHandle
{
public:
    explicit KeyHandle(HKEY key) : key_(key) {}
    ~KeyHandle() { RegCloseKey(key_); }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

std::string toUtf8(const std::wstring& text)
{
    // WideCharToMultiByte fails on a zero length, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

} // namespace

std::vector<std::wstring> readSerialDeviceMap()
{
    std::vector<std::wstring> ports;
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &raw) !=
        ERROR_SUCCESS)
        return ports;
    const KeyHandle key(raw);

    DWORD maxNameChars = 0;
    DWORD maxDataBytes = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &maxNameChars, &maxDataBytes, nullptr, nullptr) != ERROR_SUCCESS)
        return ports;

    // The measured name length leaves out the terminating NUL, hence one more.
    std::vector<wchar_t> name(maxNameChars + 1);
    std::vector<BYTE> data(maxDataBytes + sizeof(wchar_t));
    for (DWORD index = 0;; ++index) {
        // The call overwrites both sizes with the lengths it found, so each pass must restore the
        // full capacity.
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LSTATUS status = RegEnumValueW(key.get(), index, name.data(), &nameChars, nullptr,
                                             &type, data.data(), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_MORE_DATA) {
            // The map changed since it was measured: measure again and retry this index.
            RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &maxNameChars, &maxDataBytes, nullptr, nullptr);
            name.assign(maxNameChars + 1, L'\0');
            data.assign(maxDataBytes + sizeof(wchar_t), 0);
            // At index 0 this wraps around, and the loop's increment brings it back to 0.
            --index;
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        // Tested before the type: a value without data yields an empty name, whatever its type.
        if (dataBytes == 0) {
            ports.emplace_back();
            continue;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            const std::wstring valueName(name.data(), nameChars);
            throw SerialDeviceMapError("Invalid data type for '" + toUtf8(valueName) + "'", ports);
        }
        const auto* text = reinterpret_cast<const wchar_t*>(data.data());
        const std::size_t chars = dataBytes / sizeof(wchar_t);
        std::size_t length = 0;
        // Registry text may lack its NUL, so the byte count bounds the scan: "COM3" stored with
        // its NUL is 10 bytes, 5 chars, length 4.
        while (length < chars && text[length] != L'\0')
            ++length;
        ports.emplace_back(text, length);
    }
    return ports;
}

} // namespace vantrel
