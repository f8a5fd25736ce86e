// Prints the Windows serial device map as the port search reads it, one port a line
// (UTF-8), so that a script can hold it against the registry's own listing. A value the
// search refuses ends the list with a line "error: <message>" and exit code 2.
#include "link/port_search_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

void printPorts(const std::vector<std::wstring>& ports)
{
    for (const std::wstring& port : ports)
        std::printf("%s\n", utf8(port).c_str());
}

} // namespace

int main()
{
    try {
        printPorts(vantrel::readSerialDeviceMap());
    } catch (const vantrel::SerialDeviceMapError& error) {
        printPorts(error.portsBefore);
        std::printf("error: %s\n", error.what());
        return 2;
    }
    return 0;
}
