// Check mode: the check view shows, live, what the reader sends on its own.
#include "app/main_window.h"

#include "app/check_view.h"
#include "app/window_messages.h"
#include "link/serial_link.h"
#include "ui_main_window.h"

namespace vantrel {

namespace {

constexpr auto kSettlePause = std::chrono::milliseconds{100};

} // namespace

void MainWindow::toggleCheckView()
{
    if (jobLink_)
        return; // a job has the port: the button is held off meanwhile
    // The view shown is the mode; there is no other flag.
    if (!ui_->GroupBox3->isHidden()) {
        PortCommandScope scope(*this, PortCommand::CheckView);
        ui_->GroupBox3->hide();
        ui_->GroupBox2->show();
        ui_->Button6->setText(tr("Проверка"));
        checkViewListening_ = false;
        link_->close();
        link_->pause(kSettlePause);
        return;
    }

    ui_->GroupBox2->hide();
    ui_->GroupBox3->show();
    ui_->Button6->setText(QStringLiteral("OK"));
    if (ui_->ComboBox1->currentText().isEmpty()) {
        showCheckViewListening(false);
        return;
    }

    PortCommandScope scope(*this, PortCommand::CheckView);
    checkView_->clear();
    listenInCheckView(true);
}

bool MainWindow::listenInCheckView(bool reportFailure)
{
    const bool opened =
        reportFailure ? openSelectedPort()
        : selectedDoor()
            ? link_->openNamedPort(QString::fromStdString(selectedDoor()->resolvedPort))
            : link_->openSelectedPort(ui_->ComboBox1->currentText());
    if (opened) {
        link_->purgeReadWrite();
        // What arrives is shown, even after an earlier command's wait ran out.
        link_->listen();
        link_->pause(kSettlePause);
    }
    // The port may have gone again during the pause.
    showCheckViewListening(opened && link_->isOpen());
    return opened;
}

void MainWindow::showCheckViewListening(bool listening)
{
    checkViewListening_ = listening;
    ui_->GroupBox3->setTitle(listening ? tr("Проверка") : tr("Проверка: порт закрыт"));
}

void MainWindow::handlePortLost(const LineLoss& loss)
{
    lineLoss_ = loss;
    // A command that loses its port says so itself.
    if (portBusy_ || !checkViewListening_ || ui_->GroupBox3->isHidden())
        return;
    showCheckViewListening(false);
    // Shown once the serial port's error handling has unwound.
    const QString message = app::portLostText(link_->deviceName(), lineLoss_);
    QMetaObject::invokeMethod(
        this, [this, message] { guarded([this, &message] { prompts_->showMessage(message); }); },
        Qt::QueuedConnection);
}

void MainWindow::appendToCheckView(const QByteArray& bytes)
{
    checkView_->append(bytes);
}

} // namespace vantrel
