#pragma once
// Setting up one reader at a provisioning station, as a reader job: its settings read, the
// firmware loaded when a ROM is given and the new firmware read, then every setting
// written, stored and read back, as 'write --verify' does.

#include "cli/station/setup_stage.h"
#include "core/reader_settings.h"
#include "jobs/reader_job.h"
#include "link/firmware_upload.h"

#include <functional>
#include <optional>

namespace vantrel::cli {

struct SetupPlan
{
    SettingsPatch patch;
    // The firmware, read once at start; every reader gets these bytes.
    std::optional<RomImage> rom;
};

// What a reader's job tells the station while it goes on.
struct SetupProgress
{
    std::function<void(SetupStage stage)> stage;
    // The firmware's blocks done so far, of the image's (0 as the boot-loader is greeted).
    jobs::BlockProgress blocks;
};

// The job of one reader under `plan` (which must outlive it). `mayBegin` is asked right
// before the first byte that changes the reader: false ends the job there.
jobs::ReaderJob readerSetupJob(const SetupPlan& plan, std::function<bool()> mayBegin,
                               const SetupProgress& progress);

} // namespace vantrel::cli
