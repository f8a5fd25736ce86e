// Firmware: the running firmware is told to start its boot-loader, then the ROM image
// goes to the boot-loader block by block while ProgressBar1 follows the acknowledged
// blocks.
#include "app/main_window.h"

#include "app/window_messages.h"
#include "core/time_left.h"
#include "link/firmware_upload.h"
#include "link/serial_link.h"
#include "ui_main_window.h"

#include <QElapsedTimer>

#include <algorithm>

namespace vantrel {

void MainWindow::updateFirmware()
{
    ui_->ProgressBar1->setValue(0);
    ui_->ProgressBar1->setTextVisible(false);
    if (ui_->ComboBox1->currentText().isEmpty()) {
        // Said as "Прочитать" and "Записать" say it, instead of doing nothing.
        prompts_->showMessage(tr("Устройство не выбрано."));
        return;
    }

    const QString romPath = prompts_->openFileName(tr("Файлы ROM (*.ROM)"));
    if (romPath.isEmpty())
        return;

    // A file that cannot be sent is refused while the reader still runs its firmware:
    // once told to start its boot-loader it waits for an image.
    // The image is read once, here: what is sent is what was checked, whatever happens to
    // the file during the upload.
    const RomImage image = loadRomFile(romPath);
    if (!image.ok()) {
        prompts_->showMessage(app::romProblemText(image.check.problem, romPath));
        return;
    }

    PortCommandScope scope(*this, PortCommand::Firmware);
    if (!openSelectedPort(kFirmwarePortNamePause))
        return;
    startBootLoader(*link_);
    uploadFirmwareImage(image, romPath);
}

int MainWindow::uploadFirmwareImage(const RomImage& image, const QString& fileName)
{
    PortCommandScope scope(*this, PortCommand::Firmware);
    QProgressBar* bar = ui_->ProgressBar1;
    int maximum = 0;
    QElapsedTimer clock;
    // The bar counts the blocks in words, as the command line and flash --check do (a
    // closing short block among them), with the time left at the pace of the blocks so far.
    const int blocks = int(image.check.layout.blockCount());
    auto showBlocks = [bar, blocks, &clock](int done) {
        QString text = tr("блок %1 из %2").arg(done).arg(blocks);
        if (const auto left = timeLeft(std::chrono::milliseconds{clock.elapsed()}, done, blocks))
            text = tr("блок %1 из %2, осталось %3 с").arg(done).arg(blocks).arg(left->count());
        bar->setFormat(text);
        bar->setTextVisible(true);
    };
    UploadProgress progress;
    progress.setMaximum = [bar, &maximum, &clock, &showBlocks](int m) {
        maximum = m;
        // A range of 0 to 0 turns the bar into a busy indicator; a one-block image gets a
        // range of one step that fills when its block is acknowledged.
        bar->setRange(0, std::max(m, 1));
        clock.start();
        showBlocks(0);
    };
    progress.setPosition = [bar, &maximum, &showBlocks](int block) {
        bar->setValue(maximum == 0 ? 1 : std::min(block, maximum));
        showBlocks(block + 1);
    };

    const UploadOutcome outcome = uploadFirmware(*link_, image, progress);
    // A close of the window ends the transfer early; nobody is left to read about it.
    if (closeRequested_)
        return outcome.result;
    prompts_->showMessage(app::uploadOutcomeText(outcome, link_->deviceName(), fileName,
                                                 link_->openFailure(), lineLoss_));
    return outcome.result;
}

} // namespace vantrel
