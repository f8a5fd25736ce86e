#include "app/firmware_progress_bar.h"

#include "core/time_left.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>

namespace vantrel {

FirmwareProgressBar::FirmwareProgressBar(QProgressBar* bar, int blocks) : bar_(bar), blocks_(blocks)
{
}

void FirmwareProgressBar::blocksAcknowledged(int acknowledged, int acknowledgedBlocks)
{
    if (acknowledged == 0) {
        maximum_ = std::max(acknowledgedBlocks - 1, 0);
        // A range of 0 to 0 turns the bar into a busy indicator; a one-block image gets a
        // range of one step that fills when its block is acknowledged.
        bar_->setRange(0, std::max(maximum_, 1));
        clock_.start();
        showBlocks(0);
        return;
    }
    const int block = acknowledged - 1;
    bar_->setValue(maximum_ == 0 ? 1 : std::min(block, maximum_));
    showBlocks(acknowledged);
}

void FirmwareProgressBar::imageSent()
{
    showBlocks(blocks_);
}

void FirmwareProgressBar::showBlocks(int done)
{
    // The words keep the context of the window they are shown in.
    QString text =
        QCoreApplication::translate("vantrel::MainWindow", "блок %1 из %2").arg(done).arg(blocks_);
    if (const auto left = timeLeft(std::chrono::milliseconds{clock_.elapsed()}, done, blocks_))
        text = QCoreApplication::translate("vantrel::MainWindow", "блок %1 из %2, осталось %3 с")
                   .arg(done)
                   .arg(blocks_)
                   .arg(left->count());
    bar_->setFormat(text);
    bar_->setTextVisible(true);
}

} // namespace vantrel
