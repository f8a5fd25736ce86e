#pragma once
// The host's serial ports, each as the name a user types to open it, in the system's
// order. On Windows: the values of the serial device map in the registry.

#include <QStringList>

#include <stdexcept>
#include <string>

namespace vantrel {

// A port of the device map could not be read (on Windows: "Invalid data type for '%s'").
// The ports read before it are still listed.
struct PortSearchError : std::runtime_error
{
    PortSearchError(const std::string& message, QStringList before)
        : std::runtime_error(message), portsBefore(std::move(before))
    {
    }
    QStringList portsBefore;
};

// Throws PortSearchError.
QStringList listSerialPorts();

} // namespace vantrel
