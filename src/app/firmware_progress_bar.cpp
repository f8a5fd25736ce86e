#include "app/firmware_progress_bar.h"

#include "core/rom_file.h"
#include "core/time_left.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>

namespace vantrel {

FirmwareProgressBar::FirmwareProgressBar(QProgressBar* bar, const RomLayout& layout)
    : bar_(bar), blocks_(int(layout.blockCount())), maximum_(layout.progressMaximum())
{
}

void FirmwareProgressBar::blocksDone(int done)
{
    if (done == 0) {
        // A range of 0 to 0 turns the bar into a busy indicator; a one-block image gets a
        // range of one step that fills when its block is acknowledged.
        bar_->setRange(0, std::max(maximum_, 1));
        clock_.start();
        showBlocks(0);
        return;
    }
    // The closing short block leaves the bar full, where its last acknowledged block put it.
    const int block = done - 1;
    bar_->setValue(maximum_ == 0 ? 1 : std::min(block, maximum_));
    showBlocks(done);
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
