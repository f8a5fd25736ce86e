#pragma once
// Where a port name leads. The serial port opens, the command line checks and a refused
// open is explained on one and the same device file.

#include <QString>

namespace vantrel {

// True for names written as a network address ("tcp://", "rfc2217://" in any letter case,
// or any other "scheme://"), well formed or not: no local port is named so.
bool isNetworkPort(const QString& name);

// The device file of a local port name. On Unix a name starting with "/" is taken as it is;
// a bare name (ttyUSB0) lives in /dev; a relative name holding "/" is a path from the
// working folder (doors/lobby-east, ./ttyV0), unless only /dev holds it (pts/5,
// serial/by-id/...). On Windows the name itself (COM3).
QString localDevicePath(const QString& name);

} // namespace vantrel
