#pragma once
// Setting up one reader at a provisioning station: the firmware first when a ROM is given,
// then the settings written, stored and read back, as 'write --verify' does. The outcome
// names where the work stood when it ended, so that a reader unplugged or stopped half-way
// says so.

#include "cli/output/port_result.h"
#include "cli/station/setup_stage.h"
#include "core/reader_settings.h"
#include "link/firmware_upload.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace vantrel {
class SerialLink;
}

namespace vantrel::cli {

class PortUnderPolicy;

struct SetupPlan
{
    SettingsPatch patch;
    // The firmware, read once at start; every reader gets these bytes.
    std::optional<RomImage> rom;
    int romBlocks = 0; // the frames of the image, as flash --check counts them
};

// What the station's main thread and a reader's thread both know of the reader's port.
struct ReaderPortState
{
    // The port went away (the watcher saw its name go); set by the main thread.
    std::atomic<bool> gone{false};
    // The port opened: from then on it is a reader. Before that, a port that went away
    // was never one (its name was removed as the station looked). Set by the reader's thread.
    std::atomic<bool> opened{false};
    // The work ended because the port went away (the setup found it gone, whether or not
    // the watcher had seen its name go). Set by the reader's thread.
    std::atomic<bool> unplugged{false};
};

// What a reader's work tells while it goes on; called on the reader's own thread.
struct SetupProgress
{
    std::function<void(SetupStage stage)> stage;
    // The firmware's blocks acknowledged so far (0 when the boot-loader has answered).
    std::function<void(int done, int blocks)> blocks;
};

// Runs on the reader's own thread, with a link made there, under the station's interrupt
// policy (a second Ctrl-C stops it).
PortResult setUpReader(SerialLink& link, const QString& port, const SetupPlan& plan,
                       const PortUnderPolicy& work, ReaderPortState& state,
                       const SetupProgress& progress = {});

} // namespace vantrel::cli
