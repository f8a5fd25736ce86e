#include "jobs/reader_job.h"

#include "jobs/config_steps.h"

namespace vantrel::jobs {

namespace {

JobFailure openFailed(const AsyncExchange& link, JobStep step)
{
    JobFailure failure;
    failure.step = step;
    failure.openFailure = link.openFailure();
    // A stop makes open() give false as well, so stopped() decides first; otherwise a job the user
    // ended would be told as a port that does not open.
    failure.kind = link.stopped() ? JobFailure::Kind::Stopped : JobFailure::Kind::PortNotOpened;
    return failure;
}

JobFailure uploadFailed(const AsyncExchange& link, const UploadOutcome& upload,
                        const FirmwareFacts& facts)
{
    JobFailure failure;
    failure.step = JobStep::Firmware;
    failure.romProblem = upload.romProblem;
    // What the line said as the upload ended, whatever ended it: a telnet server found
    // behind a raw name during the greeting closes the line as an open would fail.
    failure.lineLoss = link.lineLoss();
    failure.openFailure = link.openFailure();
    if (link.stopped()) {
        failure.kind = JobFailure::Kind::Stopped;
        return failure;
    }
    switch (upload.result) {
    case kUploadRomRefused:
        failure.kind = JobFailure::Kind::RomRefused;
        break;
    case kUploadPortNotOpened:
        failure.kind = JobFailure::Kind::PortNotOpened;
        break;
    case kUploadNoBootLoader:
        failure.kind = JobFailure::Kind::NoBootLoader;
        break;
    default:
        failure.kind = facts.failedBlock >= 0 && upload.portLost
                           ? JobFailure::Kind::PortLost
                           : JobFailure::Kind::BlockNotAcknowledged;
        break;
    }
    return failure;
}

bool writesNothing(const WriteChoice& choice)
{
    return choice.onlyKeys && choice.onlyKeys->empty() && !choice.storeAnyway;
}

ChangeIntent intentOf(const ReaderJob& job, const std::optional<ReaderSettings>& held,
                      const std::optional<WriteChoice>& choice, const RomImage* rom)
{
    ChangeIntent intent{held, {}, {}, rom, job.versionAfterFirmware.value_or(std::string())};
    // With a firmware, what is written after it is planned from what the new firmware
    // holds: the intent names what the first read calls for.
    std::optional<WriteChoice> planned = choice;
    if (!planned && rom && held && job.writeFor)
        planned = job.writeFor(*held);
    if (planned) {
        intent.wanted = planned->wanted;
        intent.keys = planned->onlyKeys.value_or(std::vector<std::string>());
        if (!planned->onlyKeys)
            for (const ConfigCommand& command : SettingCommands(planned->wanted))
                intent.keys.push_back(command.key);
    }
    return intent;
}

} // namespace

QCoro::Task<ReaderJobOutcome> runReaderJob(AsyncExchange& link, ReaderJob job)
{
    ReaderJobOutcome out;
    const auto begin = [&job](JobStep step) {
        if (job.stepBegins)
            job.stepBegins(step);
    };

    begin(JobStep::Open);
    // Awaited into a variable: GCC 12 mishandles a co_await inside a condition whose task
    // finishes later.
    const bool opened = co_await link.open(job.openPause);
    if (!opened) {
        out.failure = openFailed(link, JobStep::Open);
        co_return out;
    }
    // Why the first read found nothing, for a job that went on to seek a boot-loader.
    JobFailure readFailure;
    if (job.readFirst) {
        begin(JobStep::Read);
        ReadResult read = co_await readSettings(link, JobStep::Read);
        out.read = std::move(read.settings);
        out.readReported = std::move(read.reported);
        const bool mayGoOn = job.firstReadMayFail && job.firmwareFor &&
                             read.failure.kind == JobFailure::Kind::NotAnswered;
        if (!out.read && !mayGoOn) {
            out.failure = std::move(read.failure);
            co_return out;
        }
        readFailure = std::move(read.failure);
    }

    const RomImage* rom = job.firmwareFor ? job.firmwareFor(out.read) : nullptr;
    std::optional<WriteChoice> choice;
    if (job.writeFor && out.read && !rom)
        choice = job.writeFor(*out.read);
    else if (!job.readFirst && !rom)
        choice = job.writeUnread;
    if (!rom && (!choice || writesNothing(*choice)))
        co_return out; // read only, or nothing differs

    if (job.mayBegin && !job.mayBegin()) {
        out.failure.kind = JobFailure::Kind::NotBegun;
        out.failure.step = rom ? JobStep::Firmware : JobStep::Write;
        co_return out;
    }
    const ChangeIntent intent = intentOf(job, out.read, choice, rom);
    if (job.writeAhead) {
        const bool recorded = co_await job.writeAhead(intent);
        if (!recorded) {
            out.failure.kind = JobFailure::Kind::IntentNotRecorded;
            out.failure.step = rom ? JobStep::Firmware : JobStep::Write;
            co_return out;
        }
    }

    if (rom) {
        begin(JobStep::Firmware);
        out.firmware.begun = true;
        out.firmware.bootLoaderSought = job.readFirst && !out.read && !job.startBootLoaderUnread;
        if (!out.firmware.bootLoaderSought)
            co_await startBootLoader(link);
        const UploadOutcome upload = co_await uploadFirmware(link, *rom, out.firmware, job.blocks);
        if (upload.result != kUploadDone) {
            out.failure = upload.result == kUploadNoBootLoader && out.firmware.bootLoaderSought
                              ? std::move(readFailure)
                              : uploadFailed(link, upload, out.firmware);
            co_return out;
        }
        if (!job.readAfterFirmware)
            co_return out;
        // The new firmware answers on the same port once it has started.
        begin(JobStep::ReadAfterFirmware);
        const bool reopened = co_await link.open(std::chrono::milliseconds{0});
        if (!reopened) {
            out.failure = openFailed(link, JobStep::ReadAfterFirmware);
            co_return out;
        }
        ReadResult read;
        for (int attempt = 0; attempt < job.readAttemptsAfterFirmware && !read.settings &&
                              !link.stopped() && link.isOpen();
             ++attempt)
            read = co_await readSettings(link, JobStep::ReadAfterFirmware);
        if (!read.settings) {
            out.failure =
                read.failure.kind != JobFailure::Kind::None
                    ? std::move(read.failure)
                    : waitFailure(link, JobStep::ReadAfterFirmware, "ZGET",
                                  std::chrono::milliseconds{0}, JobFailure::Kind::NotAnswered);
            co_return out;
        }
        out.readAfterFirmware = std::move(read.settings);
        if (job.versionAfterFirmware &&
            out.readAfterFirmware->version != *job.versionAfterFirmware) {
            out.failure.kind = JobFailure::Kind::OtherVersion;
            out.failure.step = JobStep::ReadAfterFirmware;
            out.failure.versionWanted = *job.versionAfterFirmware;
            co_return out;
        }
        if (!job.writeFor)
            co_return out;
        // The new firmware may hold other settings than the old one did: what it calls for
        // is written ahead too, when the first intent did not name it.
        choice = job.writeFor(*out.readAfterFirmware);
        const ChangeIntent after = intentOf(job, out.readAfterFirmware, choice, nullptr);
        if (job.writeAhead && !writesNothing(*choice) && after.keys != intent.keys) {
            const bool recorded = co_await job.writeAhead(after);
            if (!recorded) {
                out.failure.kind = JobFailure::Kind::IntentNotRecorded;
                out.failure.step = JobStep::Write;
                co_return out;
            }
        }
    }

    out.wanted = choice->wanted;
    if (!writesNothing(*choice)) {
        begin(JobStep::Write);
        co_await writeAndStore(link, *out.wanted, choice->onlyKeys, out);
        if (!out.ok())
            co_return out;
    }
    if (!job.readBack)
        co_return out;
    if (job.mayReadBack && !job.mayReadBack()) {
        out.readBackLeftOut = true;
        co_return out;
    }
    begin(JobStep::ReadBack);
    ReadResult back = co_await readSettings(link, JobStep::ReadBack);
    if (!back.settings) {
        out.failure = std::move(back.failure);
        co_return out;
    }
    out.readBack = std::move(back.settings);
    if (auto differing = DifferingSettings(*out.wanted, *out.readBack); !differing.empty()) {
        out.failure.kind = JobFailure::Kind::ReadBackDiffers;
        out.failure.step = JobStep::ReadBack;
        out.failure.differingKeys = std::move(differing);
    }
    co_return out;
}

} // namespace vantrel::jobs
