#pragma once
// Setting up one reader at a provisioning station: the firmware first when a ROM is given,
// then the settings written, stored and read back, as 'write --verify' does. The outcome
// names where the work stood when it ended, so that a reader unplugged or stopped half-way
// says so.

#include "cli/output/port_result.h"
#include "core/reader_settings.h"
#include "link/firmware_upload.h"

#include <QString>

#include <atomic>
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
    int romBlocks = 0; // the blocks the boot-loader acknowledges
};

// Runs on the reader's own thread, with a link made there, under the station's interrupt
// policy (a second Ctrl-C stops it); `gone` turns true when its port goes away.
PortResult setUpReader(SerialLink& link, const QString& port, const SetupPlan& plan, const PortUnderPolicy& work,
                       const std::atomic<bool>& gone);

} // namespace vantrel::cli
