#pragma once
// The Windows serial device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) in plain Win32
// terms, so that it can be built and run on its own under wine.

#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {

// A value of the map whose data is not text. Carries the ports read before it, which
// the port list still shows.
struct SerialDeviceMapError : std::runtime_error
{
    SerialDeviceMapError(const std::string& message, std::vector<std::wstring> before)
        : std::runtime_error(message), portsBefore(std::move(before))
    {
    }
    std::vector<std::wstring> portsBefore;
};

// The data of each value of the map, cut at its first NUL, in the registry's enumeration
// order; empty when the key cannot be opened. Throws SerialDeviceMapError with the
// message "Invalid data type for '<value name>'" for a value that is not text.
std::vector<std::wstring> readSerialDeviceMap();

} // namespace vantrel
