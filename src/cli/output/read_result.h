#pragma once
// What 'read' says of one reader, made from its job's outcome alone: the result line's
// text and the facts of its JSON line.

#include "cli/output/port_result.h"
#include "cli/run/door_jobs.h"

namespace vantrel::cli {

// "read" with the version, digest and settings the reader reported; or why it was not
// read, worded as the reader session words it.
PortResult readPortResult(const DoorEnd& end);

} // namespace vantrel::cli
