#pragma once
// The firmware upload as awaited steps: the same greeting of the boot-loader on a freshly
// restarted line, the same SLIP frames with their acknowledgements, pauses and time-outs
// as the synchronous upload, each wait a suspension of the job.

#include "jobs/job_outcome.h"
#include "link/async_exchange.h"
#include "link/firmware_upload.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace vantrel::jobs {

// The blocks done so far, of the image's blocks as every front end counts them (the closing
// short one among them): 0 as the boot-loader is greeted, then one more for each block
// acknowledged and for the closing short one once it has left whole.
using BlockProgress = std::function<void(int done, int blocks)>;

// Tells the running firmware to start its boot-loader: "RPOG" 0xC0 CR, written without
// waiting for an answer, then the moment the boot-loader needs.
QCoro::Task<> startBootLoader(AsyncExchange& link);

// Greets the boot-loader and sends the image; the facts land in `facts`. Every way out
// leaves the port closed. `image` must outlive the awaited step.
QCoro::Task<UploadOutcome> uploadFirmware(AsyncExchange& link, const RomImage& image,
                                          FirmwareFacts& facts, BlockProgress progress = {});

} // namespace vantrel::jobs
