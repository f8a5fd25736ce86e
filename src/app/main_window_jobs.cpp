// The window's reader jobs: "Прочитать", "Записать" and "Прошивка" each start one on the
// window's port and await it from the event loop, so the window repaints and takes events
// while the reader is awaited. A close stops the job at its next await, and the window
// closes once the job has ended.
#include "app/main_window.h"

#include "app/firmware_progress_bar.h"
#include "app/recent_ports.h"
#include "link/firmware_image.h"
#include "link/listening_line.h"
#include "link/transport_exchange.h"
#include "ui_main_window.h"

#include <QMetaObject>

#include <exception>
#include <utility>

namespace vantrel {

bool MainWindow::beginJob(PortCommand command)
{
    jobScope_ = std::make_unique<PortCommandScope>(*this, command);
    lineLoss_.reset();
    // A door is reached through its port as the site resolves it, taken whole.
    jobDoor_ = selectedDoor();
    jobPort_ = jobDoor_ ? QString::fromStdString(jobDoor_->resolvedPort)
                        : ListeningLine::portNameFromListText(ui_->portField->currentText());
    if (!jobDoor_ && refusedAsTyped(jobPort_)) {
        jobScope_.reset();
        return false;
    }
    // The check view's listening ends here; the job has the port to itself.
    jobLink_ = std::make_unique<TransportExchange>(line_->lendTransport(jobPort_), jobPort_);
    return true;
}

void MainWindow::keepJob(QCoro::Task<> job)
{
    job_.emplace(std::move(job));
    emit readerJobStarted();
}

QCoro::Task<> MainWindow::runJob(app::WindowJob command, jobs::ReaderJob plan, QString romPath)
{
    // The handler that started the job has returned: what escapes here is shown as an
    // escaped handler's error would be.
    try {
        const jobs::ReaderJobOutcome outcome =
            co_await jobs::runReaderJob(*jobLink_, std::move(plan));
        if (!destroying_)
            takeJobOutcome(command, outcome);
        // Recorded even as the window goes: the reader may have taken the writing.
        const QString recordNote = co_await recordDoorJob(command, outcome);
        if (!destroying_) {
            QString message = app::jobOutcomeText(command, outcome, jobPort_, romPath);
            if (!recordNote.isEmpty())
                message = message.isEmpty() ? recordNote : message + u'\n' + recordNote;
            if (!message.isEmpty())
                prompts_->showMessage(message);
        }
    } catch (const std::exception& error) {
        prompts_->showError(QString::fromUtf8(error.what()));
    } catch (...) {
        prompts_->showError(QString());
    }
    jobLink_->close();
    // The exchange that resumed this coroutine is on the stack: it goes once that unwound.
    QMetaObject::invokeMethod(this, &MainWindow::endJob, Qt::QueuedConnection);
}

void MainWindow::takeJobOutcome(app::WindowJob command, const jobs::ReaderJobOutcome& outcome)
{
    const bool portOpened = outcome.ok() || outcome.failure.step != jobs::JobStep::Open;
    if (portOpened && !jobDoor_)
        RecentPorts::remember(jobPort_);
    if (command == app::WindowJob::Read && outcome.read)
        showReadSettings(*outcome.read, outcome.readReported);
}

void MainWindow::endJob()
{
    line_->endLoan();
    jobLink_.reset();
    job_.reset();
    jobRom_.reset();
    firmwareBar_.reset();
    // Gives the controls back, lets the check view listen again, and closes the window if
    // that was asked for meanwhile.
    unlockSite();
    jobScope_.reset();
    emit readerJobEnded();
}

void MainWindow::stopCommand()
{
    if (jobLink_)
        jobLink_->stop();
    else
        line_->stop();
}

} // namespace vantrel
