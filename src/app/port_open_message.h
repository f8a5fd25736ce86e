#pragma once
// The line a failed open adds under "Ошибка открытия <port>": what the system said and
// what the technician can do about it.

#include "core/port_address.h"
#include "link/port_open_failure.h"

#include <QString>

#include <optional>

namespace vantrel {

// Empty when there is nothing to add (no port named).
QString portOpenFailureLine(const PortOpenFailure& failure);

// What is wrong with a malformed network port name, said before anything is opened.
QString networkNameProblemLine(const NetworkNameProblem& problem);

// The problem of `portName` when it is written as a network port and is malformed, or
// nothing (a well-formed network name, a serial port).
std::optional<NetworkNameProblem> malformedNetworkName(const QString& portName);

// `firstLine` with the failure's line under it, when there is one.
QString withPortOpenFailure(const QString& firstLine, const PortOpenFailure& failure);

} // namespace vantrel
