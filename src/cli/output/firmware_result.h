#pragma once
// What the command line says of a firmware update, for flash and station alike: a refused
// ROM file in words, and where an upload stood as facts of the port's line.

#include "cli/output/port_result.h"
#include "core/rom_file.h"
#include "link/firmware_upload.h"

#include <QString>

namespace vantrel::cli {

// "not a ROM file: shorter than its 4-byte length", or empty for RomProblem::None.
QString romRefusalText(RomProblem problem);

// "block" (counted from 1: the block the upload stopped at, or the last one acknowledged)
// and "blocks" (those the boot-loader acknowledges).
void addUploadFacts(PortFacts& facts, const UploadOutcome& outcome, int blocks);

} // namespace vantrel::cli
