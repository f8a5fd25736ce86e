#pragma once
// Setting up one reader at a provisioning station: the firmware first when a ROM is given,
// then the settings written, stored and read back, as 'write --verify' does. The outcome
// names where the work stood when it ended, so that a reader unplugged or stopped half-way
// says so.

#include "cli/port_jobs.h"
#include "core/reader_settings.h"
#include "core/rom_file.h"
#include "link/firmware_upload.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vantrel {
class SerialLink;
}

namespace vantrel::cli {

struct SetupPlan
{
    SettingsPatch patch;
    // The firmware, read once at start; every reader gets these bytes.
    std::optional<RomImage> rom;
    int romBlocks = 0; // the blocks the boot-loader acknowledges
};

// What the station's main thread may do to a reader's work on its own thread: stop it
// (a second Ctrl-C) or tell it that its port went away.
class SetupControl
{
public:
    // Called on the reader's thread while `link` lives; nullptr before it goes away.
    void attach(SerialLink* link);
    // Both end the wait in progress at once; any thread.
    void stop();
    void portGone();
    bool stopped() const { return stopped_; }
    bool gone() const { return gone_; }
    // Set once the reader's port has opened: before that, a port that went away was never
    // a reader (its name was removed as the station looked).
    void markOpened() { opened_ = true; }
    bool opened() const { return opened_; }

private:
    void abortLink();

    std::mutex mutex_;
    SerialLink* link_ = nullptr;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> gone_{false};
    std::atomic<bool> opened_{false};
};

// The steps of setting up one reader, in their order.
enum class SetupStage {
    Reading,           // its settings are read
    Firmware,          // the firmware goes to its boot-loader
    ReadingAfterFlash, // the new firmware is asked for its settings
    Writing,           // the settings are written and stored
    Verifying,         // they are read back
};

// What a reader's work tells while it goes on; called on the reader's own thread.
struct SetupProgress
{
    std::function<void(SetupStage stage)> stage;
    // The firmware's blocks acknowledged so far (0 when the boot-loader has answered).
    std::function<void(int done, int blocks)> blocks;
};

// Runs on the reader's own thread, with a link made there.
PortResult setUpReader(SerialLink& link, const QString& port, const SetupPlan& plan,
                       SetupControl& control, const SetupProgress& progress = {});

} // namespace vantrel::cli
