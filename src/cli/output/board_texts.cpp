/*
 * Supplies the live boards' wording, one phrase for each setup stage and a line for the readers
 * that don't fit.
 */
#include "cli/output/board_texts.h"

namespace vantrel::cli::board_texts {

QString setupStage(SetupStage stage)
{
    switch (stage) {
    case SetupStage::Reading:
        return QStringLiteral("reading its settings");
    case SetupStage::Firmware:
        return QStringLiteral("loading the firmware");
    case SetupStage::ReadingAfterFlash:
        return QStringLiteral("reading the settings of the new firmware");
    case SetupStage::Writing:
        return QStringLiteral("writing and storing the settings");
    case SetupStage::Verifying:
        return QStringLiteral("reading the settings back");
    }
    // Reached only by a value outside the stages listed above, which gets an empty text.
    return {};
}

QString moreReadersAtWork(int count)
{
    return QStringLiteral("%1 more readers at work").arg(count);
}

} // namespace vantrel::cli::board_texts
