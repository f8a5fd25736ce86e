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

// Lets the heaps of the door threads grow in large steps and keep what they took: each
// step of a heap's growth or shrinking takes the process's memory-map lock, and a thousand
// doors starting and ending on a dozen threads otherwise spend more time waiting for that
// lock than on their readers. The memory is the system's again when the program ends.
// Nothing outside the GNU C library.
void growThreadHeapsInLargeSteps();

} // namespace vantrel::cli
