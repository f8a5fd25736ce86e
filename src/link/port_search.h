#pragma once
// The host's serial ports, each as the name a user types to open it, in the system's
// order. On Windows: the values of the serial device map in the registry.

#include <QStringList>

namespace vantrel {

QStringList listSerialPorts();

} // namespace vantrel
