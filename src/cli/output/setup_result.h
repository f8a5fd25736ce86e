#pragma once
// What the station says of one reader, made from its setup job's outcome alone: the result
// line's text and the facts of its JSON line, and whether the reader was unplugged.

#include "cli/output/port_result.h"
#include "jobs/job_outcome.h"

namespace vantrel::cli {

// What the station knew of the reader as its job ended.
struct SetupEnd
{
    bool stopped = false; // a second Ctrl-C came
    bool gone = false;    // the watcher saw its port go
};

struct SetupResult
{
    PortResult result;
    // The job ended because the port went away, whether or not the watcher saw it go.
    bool unplugged = false;
};

SetupResult setupResult(const jobs::ReaderJobOutcome& outcome, const SetupEnd& end);

// A second Ctrl-C came before the reader's job began.
PortResult setupStoppedBeforeItBegan();

} // namespace vantrel::cli
