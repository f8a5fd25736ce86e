#pragma once
// Where a firmware upload stood, as facts of the port's line, for flash and station alike
// (its words are in texts.h).

#include "cli/output/port_result.h"
#include "jobs/job_outcome.h"
#include "link/firmware_upload.h"

namespace vantrel::cli {

// "block" (counted from 1: the block the upload stopped at, or the last one acknowledged)
// and "blocks" (the frames of the image, as flash --check counts them).
void addUploadFacts(PortFacts& facts, const UploadOutcome& outcome, int blocks);

// The upload of a job that began a firmware, as the words of an upload take it.
UploadOutcome uploadOutcomeOf(const jobs::ReaderJobOutcome& outcome);

} // namespace vantrel::cli
