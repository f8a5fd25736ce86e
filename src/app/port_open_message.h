#pragma once
// The line a failed open adds under "Ошибка открытия <port>": what the system said and
// what the technician can do about it.

#include "link/port_open_failure.h"

#include <QString>

namespace vantrel {

// Empty when there is nothing to add (no port named).
QString portOpenFailureLine(const PortOpenFailure& failure);

// `firstLine` with the failure's line under it, when there is one.
QString withPortOpenFailure(const QString& firstLine, const PortOpenFailure& failure);

} // namespace vantrel
