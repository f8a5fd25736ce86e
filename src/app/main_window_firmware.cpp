// Firmware: the running firmware is told to start its boot-loader, then the ROM image
// goes to the boot-loader block by block while firmwareProgressBar follows the acknowledged
// blocks.
#include "app/main_window.h"

#include "app/firmware_progress_bar.h"
#include "app/window_messages.h"
#include "link/firmware_image.h"
#include "ui_main_window.h"

namespace vantrel {

void MainWindow::updateFirmware()
{
    if (portBusy_)
        return;
    ui_->firmwareProgressBar->setValue(0);
    ui_->firmwareProgressBar->setTextVisible(false);
    if (ui_->portField->currentText().isEmpty()) {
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
    auto image = std::make_unique<RomImage>(loadRomFile(romPath));
    if (!image->ok()) {
        prompts_->showMessage(app::romProblemText(image->check.problem, romPath));
        return;
    }

    if (!beginJob(PortCommand::Firmware))
        return;
    jobRom_ = std::move(image);
    firmwareBar_ =
        std::make_unique<FirmwareProgressBar>(ui_->firmwareProgressBar, jobRom_->check.layout);
    // The boot-loader, the upload, and nothing after it: the window does not read the
    // new firmware.
    jobs::ReaderJob plan;
    plan.openPause = kFirmwarePortNamePause;
    plan.readFirst = false;
    plan.readAfterFirmware = false;
    plan.firmwareFor = [rom = jobRom_.get()](const std::optional<ReaderSettings>&) { return rom; };
    plan.blocks = [bar = firmwareBar_.get()](int done, int) { bar->blocksDone(done); };
    keepJob(runJob(app::WindowJob::Firmware, std::move(plan), romPath));
}

} // namespace vantrel
