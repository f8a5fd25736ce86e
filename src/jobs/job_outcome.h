#pragma once
// What one reader job did, as facts: the only source of what any front end says about it
// (the terminal line, the JSON line, the site's record, the window's message). Nothing
// here is worded; every member is data a front end turns into its own words.

#include "core/config_commands.h"
#include "core/reader_settings.h"
#include "core/rom_file.h"
#include "link/line_loss.h"
#include "link/port_open_failure.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::jobs {

// The steps of a reader job, in the order they run; each present only where the job has it.
enum class JobStep {
    Open,              // the port is opened
    Read,              // "ZGET\r": what the reader holds
    Firmware,          // the boot-loader is started and the image uploaded
    ReadAfterFirmware, // the port opened again and the new firmware read
    Write,             // the set commands
    Store,             // "ZSAV\r"
    ReadBack,          // "ZGET\r" again: what the reader stored
};

// What one set command got.
struct SetCommandResult
{
    std::string key; // "ZNOC"
    bool acknowledged = false;
    bool operator==(const SetCommandResult&) const = default;
};

// Whether the reader stored what it was told.
enum class Stored {
    NotAsked,     // the job writes nothing (or had not come to the writing)
    CutBefore,    // the writing ended before "ZSAV\r" was sent: nothing new is stored
    Acknowledged, // "ZSAV\r" was sent and acknowledged
    Unknown,      // "ZSAV\r" was sent and no acknowledgement came: stored or not, unknown
};

struct FirmwareFacts
{
    bool begun = false; // the upload began: the running firmware was told to start its
                        // boot-loader, or (bootLoaderSought) one was greeted at once
    // The first read had no answer, and a boot-loader was greeted where it might wait,
    // without the running firmware being told to start one.
    bool bootLoaderSought = false;
    int blocks = 0;             // the image's blocks, the unacknowledged short one included
    int blocksSent = 0;         // frames queued for the boot-loader
    int blocksAcknowledged = 0; // frames the boot-loader acknowledged
    bool loaded = false;        // every block went out and the upload ended as it should
    // No greeting was answered in time, but an answer came a block's time later.
    bool greetingAnsweredLate = false;
    int failedBlock = -1; // the block the upload stopped at, counted from 0
};

// Why the job ended before its last step, with the facts a front end needs to say so.
struct JobFailure
{
    enum class Kind {
        None,
        PortNotOpened,        // openFailure says why
        NotAnswered,          // a read had no reply within `timeout`
        PortLost,             // the line went away during `step` (lineLoss, openFailure)
        SettingsRefused,      // writeProblem: nothing was sent
        NotAcknowledged,      // the command `key` had no acknowledgement within `timeout`
        RomRefused,           // romProblem: nothing was sent
        NoBootLoader,         // no greeting answered (firmware.greetingAnsweredLate)
        BlockNotAcknowledged, // firmware.failedBlock
        OtherVersion,         // after the firmware the reader reports another version
        ReadBackDiffers,      // differingKeys: what the reader holds after the store
        Stopped,              // a stop ended the job at `step` (`key` when a command)
        NotBegun,             // the job was told not to begin changing the reader
        IntentNotRecorded,    // the record could not take the intent line: nothing that
                              // would change the reader was sent at `step`
    };
    Kind kind = Kind::None;
    JobStep step = JobStep::Open;
    std::string key; // the command's key ("ZGET", "ZNOC", "ZSAV") where one was at stake
    std::chrono::milliseconds timeout{0};
    PortOpenFailure openFailure;
    std::optional<LineLoss> lineLoss;
    std::optional<WriteProblem> writeProblem;
    RomProblem romProblem = RomProblem::None;
    std::string versionWanted; // OtherVersion
    std::vector<std::string> differingKeys;
};

struct ReaderJobOutcome
{
    std::optional<ReaderSettings> read; // the first read
    // The keys its reply named: a setting it did not name holds the defaults in `read`.
    std::vector<std::string> readReported;
    std::optional<ReaderSettings> readAfterFirmware; // what the new firmware reports
    std::optional<ReaderSettings> wanted;            // what the writing aimed at
    std::vector<SetCommandResult> setCommands;       // in the order they were sent
    Stored stored = Stored::NotAsked;
    std::optional<ReaderSettings> readBack;
    bool readBackLeftOut = false; // the plan's read-back was not made: the job was told not to
    FirmwareFacts firmware;
    JobFailure failure;

    bool ok() const { return failure.kind == JobFailure::Kind::None; }
    // What the reader held last as far as the job knows: the read-back, else the read
    // after the firmware, else the first read.
    const std::optional<ReaderSettings>& lastRead() const
    {
        return readBack ? readBack : readAfterFirmware ? readAfterFirmware : read;
    }
};

} // namespace vantrel::jobs
