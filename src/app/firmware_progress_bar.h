#pragma once
// ProgressBar1 during a firmware upload: it runs from 0 to the number of the last
// acknowledged block, and counts the blocks in words, as the command line and flash --check
// do (a closing short block among them), with the time left at the pace of the blocks so far.

#include <QElapsedTimer>

class QProgressBar;

namespace vantrel {

class FirmwareProgressBar
{
public:
    // `blocks`: the image's blocks, the closing short one included.
    FirmwareProgressBar(QProgressBar* bar, int blocks);

    // `acknowledged` of the image's `acknowledgedBlocks` are in; 0 as each greeting leaves.
    void blocksAcknowledged(int acknowledged, int acknowledgedBlocks);
    // The last frame left whole: every block has gone out.
    void imageSent();

private:
    void showBlocks(int done);

    QProgressBar* bar_;
    int blocks_;
    int maximum_ = 0;
    QElapsedTimer clock_;
};

} // namespace vantrel
