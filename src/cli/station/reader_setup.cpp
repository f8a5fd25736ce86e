#include "cli/station/reader_setup.h"

namespace vantrel::cli {

namespace {

// The station's stage a step of the job shows; none for the opening of the port.
std::optional<SetupStage> stageOf(jobs::JobStep step)
{
    switch (step) {
    case jobs::JobStep::Read:
        return SetupStage::Reading;
    case jobs::JobStep::Firmware:
        return SetupStage::Firmware;
    case jobs::JobStep::ReadAfterFirmware:
        return SetupStage::ReadingAfterFlash;
    case jobs::JobStep::Write:
        return SetupStage::Writing;
    case jobs::JobStep::ReadBack:
        return SetupStage::Verifying;
    default:
        return std::nullopt;
    }
}

} // namespace

jobs::ReaderJob readerSetupJob(const SetupPlan& plan, std::function<bool()> mayBegin,
                               const SetupProgress& progress)
{
    jobs::ReaderJob job;
    if (plan.rom) {
        // A reader that waits in its boot-loader after an earlier failed update answers
        // nothing, and is updated all the same.
        job.firstReadMayFail = true;
        job.firmwareFor = [rom = &*plan.rom](const std::optional<ReaderSettings>&) { return rom; };
    }
    job.writeFor = [&patch = plan.patch](const ReaderSettings& held) {
        return jobs::WriteChoice{patch.appliedTo(held), std::nullopt};
    };
    job.readBack = true;
    job.mayBegin = std::move(mayBegin);
    if (progress.stage)
        job.stepBegins = [stage = progress.stage](jobs::JobStep step) {
            if (const auto shown = stageOf(step))
                stage(*shown);
        };
    job.blocks = progress.blocks;
    return job;
}

} // namespace vantrel::cli
