#pragma once
// What the program sets up for itself at start, before any command runs.

namespace vantrel::cli {

// A closed pipe never ends the program: a write to it fails with EPIPE instead, for the
// caller to deal with. Nothing on Windows, which has no such signal.
void ignoreClosedPipes();

// Raises the process's soft limit of open files to its hard limit, as servers do at start:
// each port takes a few descriptors (the device or its connection, a lock file, its
// thread's wake-up), and a default soft limit of 1024 (or less) runs out before the ports
// a site names do. Nothing on Windows.
void raiseOpenFilesLimit();

} // namespace vantrel::cli
