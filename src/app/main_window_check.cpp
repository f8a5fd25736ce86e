// Check mode: the check view shows, live, what the reader sends on its own. The port's
// open is awaited like a job's, so the window repaints and takes events meanwhile.
#include "app/main_window.h"

#include "app/check_view.h"
#include "app/port_open_message.h"
#include "app/recent_ports.h"
#include "app/window_messages.h"
#include "link/listening_line.h"
#include "ui_main_window.h"

#include <QMetaObject>

#include <exception>

namespace vantrel {

namespace {

// The line settles this long after its open before the view says it listens.
constexpr auto kSettlePause = std::chrono::milliseconds{100};

} // namespace

void MainWindow::toggleCheckView()
{
    if (jobLink_ || listening_)
        return; // a job or an open has the port: the button is held off meanwhile
    // The view shown is the mode; there is no other flag.
    if (!ui_->checkGroup->isHidden()) {
        PortCommandScope scope(*this, PortCommand::CheckView);
        ui_->checkGroup->hide();
        ui_->formatGroup->show();
        ui_->checkButton->setText(tr("Проверка"));
        checkViewListening_ = false;
        line_->close();
        return;
    }

    ui_->formatGroup->hide();
    ui_->checkGroup->show();
    ui_->checkButton->setText(QStringLiteral("OK"));
    if (ui_->portField->currentText().isEmpty()) {
        showCheckViewListening(false);
        return;
    }
    checkView_->clear();
    startListening(true);
}

void MainWindow::startListening(bool reportFailure)
{
    listenScope_ = std::make_unique<PortCommandScope>(*this, PortCommand::CheckView);
    listening_.emplace(listenInCheckView(reportFailure));
    emit readerJobStarted();
}

QCoro::Task<> MainWindow::listenInCheckView(bool reportFailure)
{
    try {
        co_await openForCheckView(reportFailure);
    } catch (const std::exception& error) {
        prompts_->showError(QString::fromUtf8(error.what()));
    } catch (...) {
        prompts_->showError(QString());
    }
    // The exchange that resumed this coroutine is on the stack: the task goes once that
    // unwound.
    QMetaObject::invokeMethod(this, &MainWindow::endListening, Qt::QueuedConnection);
}

QCoro::Task<> MainWindow::openForCheckView(bool reportFailure)
{
    lineLoss_.reset();
    // A door is reached through its port as the site resolves it; it is no recent port.
    const SiteDoor* door = selectedDoor();
    const QString port = door ? QString::fromStdString(door->resolvedPort)
                              : ListeningLine::portNameFromListText(ui_->portField->currentText());
    if (reportFailure && !door && refusedAsTyped(port)) {
        showCheckViewListening(false);
        co_return;
    }
    const bool opened = co_await line_->open(port);
    if (opened) {
        if (reportFailure && !door)
            RecentPorts::remember(line_->deviceName());
        co_await line_->settle(kSettlePause);
    } else if (reportFailure && line_->openFailure().cause != PortOpenFailure::Cause::Stopped) {
        // Stopped by a close of the window: nobody is left to read about it.
        prompts_->showMessage(withPortOpenFailure(tr("Ошибка открытия %1").arg(line_->deviceName()),
                                                  line_->openFailure()));
    }
    // The port may have gone again during the pause.
    showCheckViewListening(opened && line_->isOpen());
}

void MainWindow::endListening()
{
    listening_.reset();
    // Gives the controls back, and closes the window if that was asked for meanwhile.
    listenScope_.reset();
    emit readerJobEnded();
}

void MainWindow::showCheckViewListening(bool listening)
{
    checkViewListening_ = listening;
    ui_->checkGroup->setTitle(listening ? tr("Проверка") : tr("Проверка: порт закрыт"));
}

void MainWindow::handlePortLost(const LineLoss& loss)
{
    lineLoss_ = loss;
    // A command that loses its port says so itself.
    if (portBusy_ || !checkViewListening_ || ui_->checkGroup->isHidden())
        return;
    showCheckViewListening(false);
    // Shown once the serial port's error handling has unwound.
    const QString message = app::portLostText(line_->deviceName(), lineLoss_);
    QMetaObject::invokeMethod(
        this, [this, message] { guarded([this, &message] { prompts_->showMessage(message); }); },
        Qt::QueuedConnection);
}

void MainWindow::appendToCheckView(const QByteArray& bytes)
{
    checkView_->append(bytes);
}

} // namespace vantrel
