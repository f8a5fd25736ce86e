// The window's reader jobs: "Прочитать", "Записать" and "Прошивка" each start one on the
// window's port and await it from the event loop, so the window repaints and takes events
// while the reader is awaited. A close stops the job at its next await, and the window
// closes once the job has ended.
#include "app/main_window.h"

#include "app/firmware_progress_bar.h"
#include "app/recent_ports.h"
#include "link/firmware_upload.h"
#include "link/serial_link.h"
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
                        : SerialLink::portNameFromListText(ui_->ComboBox1->currentText());
    if (!jobDoor_ && refusedAsTyped(jobPort_)) {
        jobScope_.reset();
        return false;
    }
    // The check view's listening ends here; the job has the port to itself.
    jobLink_ = std::make_unique<TransportExchange>(link_->lendTransport(jobPort_), jobPort_);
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
        if (!destroying_) {
            takeJobOutcome(command, outcome);
            const QString message = app::jobOutcomeText(command, outcome, jobPort_, romPath);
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
    if (command == app::WindowJob::Write && portOpened && jobDoor_)
        recordWrite(*jobDoor_, outcome);
}

void MainWindow::endJob()
{
    link_->endLoan();
    jobLink_.reset();
    job_.reset();
    jobRom_.reset();
    firmwareBar_.reset();
    // Gives the controls back, lets the check view listen again, and closes the window if
    // that was asked for meanwhile.
    jobScope_.reset();
    emit readerJobEnded();
}

void MainWindow::stopCommand()
{
    if (jobLink_)
        jobLink_->stop();
    else
        link_->abort();
}

} // namespace vantrel
