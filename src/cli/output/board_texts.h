#pragma once
// The words only the command line's live boards say: what a reader at a station is doing,
// and the line for the readers beyond a terminal's rows.

#include "cli/station/setup_stage.h"

#include <QString>

namespace vantrel::cli::board_texts {

// What a reader at a station is doing: "loading the firmware".
QString setupStage(SetupStage stage);
// The line that stands for the readers at work beyond a terminal's rows.
QString moreReadersAtWork(int count);

} // namespace vantrel::cli::board_texts
