#pragma once
// What the command line says of a firmware upload, made from the reader job's outcome
// alone: the words of its result line and the facts of its JSON line, for flash and the
// station alike (the words themselves are in texts.h).

#include "cli/output/port_result.h"
#include "jobs/job_outcome.h"
#include "link/firmware_upload.h"

namespace vantrel::cli {

struct DoorEnd;
struct InterruptAtEnd;

// "block" (counted from 1: the block the upload stopped at, or the last one done) and
// "blocks" (the frames of the image, as flash --check counts them), once the upload began.
void addFirmwareFacts(PortFacts& facts, const jobs::FirmwareFacts& firmware);

// An upload that ended on its own before it loaded: the greeting unanswered, the reopen
// refused, a block unacknowledged or the port gone at it.
QString firmwareFailureText(const jobs::ReaderJobOutcome& outcome);

// flash: loaded, or where and why not, with what the interrupt policy said as it ended.
PortResult flashPortResult(const DoorEnd& end, const InterruptAtEnd& interrupt);

} // namespace vantrel::cli
