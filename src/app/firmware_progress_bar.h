#pragma once
// firmwareProgressBar during a firmware upload: it runs from 0 to the number of the last
// acknowledged block, and counts the blocks in words, as the command line and flash --check
// do (a closing short block among them), with the time left at the pace of the blocks so far.

#include <QElapsedTimer>

class QProgressBar;

namespace vantrel {

struct RomLayout;

class FirmwareProgressBar
{
public:
    FirmwareProgressBar(QProgressBar* bar, const RomLayout& layout);

    // `done` of the image's blocks have gone out (acknowledged, or the closing short one
    // sent whole); 0 as each greeting leaves.
    void blocksDone(int done);

private:
    void showBlocks(int done);

    QProgressBar* bar_;
    int blocks_;
    int maximum_;
    QElapsedTimer clock_;
};

} // namespace vantrel
