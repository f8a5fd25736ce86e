#pragma once
// The identity of a command run, taken from the system: a front end makes one when a command
// starts (the window, one for each write to a door) and hands it to every record line the
// command writes.

#include "core/run_identity.h"

namespace vantrel {

// A fresh run id (64 bits from the system's random source), the account the process runs
// as, the machine's host name and this build's version.
RunIdentity newRunIdentity();

} // namespace vantrel
