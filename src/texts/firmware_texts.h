#pragma once
// The English words for firmware: a ROM file refused or taken, an upload's blocks, how
// far it is and how it ended.

#include "core/rom_file.h"
#include "link/firmware_image.h"

#include <QString>

#include <chrono>

namespace vantrel::texts {

// Why a ROM file is refused: "not a ROM file: ...".
QString romProblem(RomProblem problem);
// What `flash --check` says of a file the upload takes: "a firmware image of 29184 bytes
// in 114 of 256 bytes; the length at the end, 29188, fits the file (29188 bytes)".
QString romLayout(const RomLayout& layout);
// "20 blocks", "1 block".
QString blockCount(int count);
// "block 3 of 20" for the block counted from 0 as 2, of the `blocks` frames of the image
// (the closing short one, which the boot-loader does not answer, among them).
QString blockOf(int failedBlock, int blocks);
// "firmware loaded (20 blocks)".
QString firmwareLoaded(int blocks);
// A firmware upload that did not end in "loaded": the greeting unanswered, the reopen
// refused, a block unacknowledged or the port gone at it (counted from 1 of `blocks`).
QString uploadFailure(const UploadOutcome& outcome, int blocks);
// How far an upload is: "block 25 of 114, 21%, 26 s left" (the time left once a block is
// done, at the pace so far).
QString firmwareProgress(int done, int blocks, std::chrono::milliseconds elapsed);

} // namespace vantrel::texts
