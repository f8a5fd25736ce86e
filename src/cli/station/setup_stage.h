#pragma once
// The steps of setting up one reader at a provisioning station, in their order.

namespace vantrel::cli {

enum class SetupStage {
    Reading,           // its settings are read
    Firmware,          // the firmware goes to its boot-loader
    ReadingAfterFlash, // the new firmware is asked for its settings
    Writing,           // the settings are written and stored
    Verifying,         // they are read back
};

} // namespace vantrel::cli
