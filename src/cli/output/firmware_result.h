#pragma once
// Where a firmware upload stood, as facts of the port's line, for flash and station alike
// (its words are in texts.h).

#include "cli/output/port_result.h"
#include "link/firmware_upload.h"

namespace vantrel::cli {

// "block" (counted from 1: the block the upload stopped at, or the last one acknowledged)
// and "blocks" (the frames of the image, as flash --check counts them).
void addUploadFacts(PortFacts& facts, const UploadOutcome& outcome, int blocks);

} // namespace vantrel::cli
