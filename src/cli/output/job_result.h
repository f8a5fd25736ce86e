#pragma once
// What the command line says of one reader, made from its job's outcome alone: the result
// line's text and the facts of its JSON line, worded as the reader session words them.

#include "cli/output/port_result.h"
#include "cli/run/door_jobs.h"

namespace vantrel::cli {

// Why a job ended early, in the command line's words: the port not opened, the read not
// answered, the port gone during a command, a command not acknowledged, settings refused.
QString jobFailureText(const jobs::JobFailure& failure);

// read: "read" with the version, digest and settings the reader reported; or why not.
PortResult readPortResult(const DoorEnd& end);

// What the interrupt policy said as the door's job ended.
struct InterruptAtEnd
{
    bool interrupted = false; // a first Ctrl-C came
    bool stopped = false;     // a second one came
};

// A writing cut before the store was acknowledged (or refused before anything was sent):
// where and why, and what the reader is left holding.
QString writingCutText(const jobs::JobFailure& failure, const InterruptAtEnd& interrupt);

// write: written and stored (and verified), or where and why it stopped, with the versions,
// digest and differences the job learned.
PortResult writePortResult(const DoorEnd& end, const InterruptAtEnd& interrupt);

} // namespace vantrel::cli
