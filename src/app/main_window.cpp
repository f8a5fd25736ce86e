#include "app/main_window.h"

#include "app/ansi_text.h"
#include "app/check_view.h"
#include "app/firmware_progress_bar.h"
#include "app/port_combo_box.h"
#include "app/port_open_message.h"
#include "app/recent_ports.h"
#include "app/tab_strip.h"
#include "app/user_prompts.h"
#include "core/preview.h"
#include "link/firmware_upload.h"
#include "link/port_search.h"
#include "link/serial_link.h"
#include "link/transport_exchange.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include <exception>
#include <utility>

namespace vantrel {

namespace {

constexpr QSize kClientSize{492, 483};

// A preview result is ANSI text whose line breaks are CR LF; the result box breaks lines
// at LF only (it would turn CR LF into two breaks).
QString resultBoxText(const std::string& ansi)
{
    QString text = app::fromAnsi(ansi);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<UserPrompts> prompts,
                       std::function<QStringList()> portSource, QWidget* parent)
    : QWidget(parent), ui_(new Ui::MainWindow),
      prompts_(prompts ? std::move(prompts) : std::make_unique<DialogPrompts>(this)),
      portSource_(portSource ? std::move(portSource)
                             : std::function<QStringList()>(&listSerialPorts)),
      link_(std::make_unique<SerialLink>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(kClientSize);

    // Tahoma where the host has it. Otherwise DejaVu Sans, which draws Cyrillic, narrowed
    // to Tahoma's width so that each label ends before the field it names.
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    windowFont.setPointSize(8);
    if (QFontInfo(windowFont).family() != QLatin1String("Tahoma"))
        windowFont.setStretch(QFont::SemiCondensed);
    setFont(windowFont);

    for (std::string_view caption : kFamilyCaptions)
        ui_->TabControl1->addTab(QString::fromLatin1(caption.data(), qsizetype(caption.size())));
    ui_->TabControl1->setCurrentIndexSilently(Default);

    ui_->Edit1->setText(app::fromAnsi(table.formats[Default]));
    ui_->Edit2->setText(app::fromAnsi(table.arguments[Default]));
    ui_->Edit3->setText(app::fromAnsi(kDefaultNoCard));
    ui_->MaskEdit1->setText(app::fromAnsi(kDefaultTestData));
    ui_->MaskEdit2->setText(QStringLiteral("01234567"));
    ui_->ComboBox2->setCurrentIndex(0);
    ui_->GroupBox3->hide();
    checkView_ = new CheckView(ui_->Memo2, *prompts_, this);

    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();

    applyTabOrder();
    connectHandlers();
    installShortcuts();
    centreOnScreen();

    guarded([this] { fillPortListAndPreview(); });
}

MainWindow::~MainWindow()
{
    // Nothing is to listen again or to close: the window goes.
    closeRequested_ = true;
    if (jobLink_) {
        // Gone while a job runs (the program ends some other way than by a close): the job
        // stops and unwinds, each await ending at once, and ends before the link it awaits
        // goes.
        destroying_ = true;
        jobLink_->stop();
        QElapsedTimer unwinding;
        unwinding.start();
        while (jobLink_ && unwinding.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    jobScope_.reset();
    if (jobLink_)
        link_->endLoan();
    jobLink_.reset();
    // The port closes before the controls that show its bytes go away.
    link_.reset();
    delete ui_;
}

void MainWindow::connectHandlers()
{
    auto wire = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    wire(ui_->Button3, &QPushButton::clicked, &MainWindow::readSettingsFromReader);
    wire(ui_->Button4, &QPushButton::clicked, &MainWindow::writeSettingsToReader);
    wire(ui_->Button5, &QPushButton::clicked, &MainWindow::updateFirmware);
    wire(ui_->Button6, &QPushButton::clicked, &MainWindow::toggleCheckView);
    wire(ui_->Button8, &QPushButton::clicked, &MainWindow::saveCfgFile);
    wire(ui_->Button9, &QPushButton::clicked, &MainWindow::loadCfgFile);
    wire(ui_->Edit1, &QLineEdit::textChanged, &MainWindow::storeEditedFormat);
    wire(ui_->Edit2, &QLineEdit::textChanged, &MainWindow::storeEditedArguments);
    wire(ui_->Edit3, &QLineEdit::textChanged, &MainWindow::updatePreview);
    wire(ui_->MaskEdit1, &QLineEdit::textChanged, &MainWindow::updatePreview);
    wire(ui_->TabControl1, &TabStrip::changed, &MainWindow::showSelectedFamily);
    ui_->ComboBox1->setDropDownHandler([this] { guarded([this] { searchPorts(); }); });
    ui_->MaskEdit1->installEventFilter(this);
    // Composed input would reach the field without passing the key filter.
    ui_->MaskEdit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(link_.get(), &SerialLink::idleBytesArrived, this, [this](const QByteArray& bytes) {
        guarded([this, &bytes] { appendToCheckView(bytes); });
    });
    connect(link_.get(), &SerialLink::portLost, this,
            [this](const LineLoss& loss) { guarded([this, &loss] { handlePortLost(loss); }); });
}

void MainWindow::applyTabOrder()
{
    // Reading order: row by row, left to right, then down through the view shown (the
    // hidden one is skipped) to the button that switches the views.
    const QWidgetList chain = {
        ui_->ComboBox1, ui_->Button5,                                   // top row
        ui_->Button3,   ui_->CheckBox2,   ui_->Button9,                 // settings, first row
        ui_->Button4,   ui_->ComboBox2,   ui_->MaskEdit2, ui_->Button8, // settings, second row
        ui_->MaskEdit1, ui_->TabControl1, ui_->Edit1,     ui_->Edit2,   // format view
        ui_->Edit3,     ui_->Memo1,
        ui_->Memo2, // check view
        ui_->Button6,
    };
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    ui_->Memo1->setTabChangesFocus(true);
    ui_->Memo2->setTabChangesFocus(true);
    // Return and Enter press a focused button, as on the desktop technicians come from
    // (Qt leaves them to dialogs' default buttons).
    for (QPushButton* button :
         {ui_->Button3, ui_->Button4, ui_->Button5, ui_->Button6, ui_->Button8, ui_->Button9})
        button->installEventFilter(this);
}

void MainWindow::centreOnScreen()
{
    // No window manager places the window under Xvfb, so the program does it itself.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), kClientSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::fillPortListAndPreview()
{
    searchPorts();
    updatePreview();
}

void MainWindow::updatePreview()
{
    // Unfilled positions of the test data show as '_' and count as blanks.
    QString testData = ui_->MaskEdit1->displayText();
    testData.replace(QLatin1Char('_'), QLatin1Char(' '));
    const std::string result =
        EvaluatePreview(app::toAnsi(testData), app::toAnsi(ui_->Edit1->text()),
                        app::toAnsi(ui_->Edit2->text()), app::toAnsi(ui_->Edit3->text()));
    ui_->Memo1->setPlainText(resultBoxText(result));
}

void MainWindow::setSite(std::shared_ptr<const Site> site)
{
    site_ = std::move(site);
    searchPorts();
}

const SiteDoor* MainWindow::selectedDoor() const
{
    if (!site_)
        return nullptr;
    return site_->door(
        SerialLink::portNameFromListText(ui_->ComboBox1->currentText()).toStdString());
}

void MainWindow::searchPorts()
{
    PortComboBox* ports = ui_->ComboBox1;
    ports->clear();
    ports->setEditText(QString());
    // Adding to an empty list would select the first item; the search selects nothing.
    auto fill = [ports](const QStringList& names) {
        ports->addItems(names);
        ports->setCurrentIndex(-1);
        ports->setEditText(QString());
    };
    try {
        // The site's doors by name, the serial ports present, then the network ports that
        // opened before.
        QStringList doors;
        if (site_)
            for (const SiteDoor& door : site_->doors)
                doors << QString::fromStdString(door.name) + QString::fromUtf8(" — ") +
                             QString::fromStdString(door.port);
        fill(doors + portSource_() + RecentPorts::names());
    } catch (const PortSearchError& error) {
        // The ports read before the one that failed stay listed; the error is shown.
        fill(error.portsBefore);
        throw;
    }
}

void MainWindow::storeEditedFormat()
{
    table.formats[ui_->TabControl1->currentIndex()] = app::toAnsi(ui_->Edit1->text());
    updatePreview();
}

void MainWindow::storeEditedArguments()
{
    table.arguments[ui_->TabControl1->currentIndex()] = app::toAnsi(ui_->Edit2->text());
    updatePreview();
}

void MainWindow::showSelectedFamily()
{
    // A field set to the text it already shows stays silent, so only real changes store
    // back and rerun the preview.
    const int family = ui_->TabControl1->currentIndex();
    const QString format = app::fromAnsi(table.formats[family]);
    if (ui_->Edit1->text() != format)
        ui_->Edit1->setText(format);
    const QString arguments = app::fromAnsi(table.arguments[family]);
    if (ui_->Edit2->text() != arguments)
        ui_->Edit2->setText(arguments);
}

bool MainWindow::filterTestDataKey(QChar& key)
{
    const char16_t code = key.unicode();
    const bool accepted =
        (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f') || code == 8;
    if (!accepted)
        key = QChar(0);
    return accepted;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        const bool returnKey =
            keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers() & ~Qt::KeypadModifier;
        if (returnKey && modifiers == Qt::NoModifier) {
            // A held key presses once.
            if (!keyEvent->isAutoRepeat() && button->isEnabled())
                button->click();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == ui_->MaskEdit1) {
        // Only typed characters pass the filter; editing keys and shortcuts (paste among
        // them) are left to the field, whose mask takes hexadecimal digits only, and Tab
        // and Shift+Tab move the focus on as from every other field.
        if (keyEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return QWidget::eventFilter(watched, event);
        if (keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab)
            return QWidget::eventFilter(watched, event);
        QChar key;
        if (keyEvent->key() == Qt::Key_Backspace)
            key = QChar(8);
        else if (!keyEvent->text().isEmpty())
            key = keyEvent->text().at(0);
        else
            return QWidget::eventFilter(watched, event);
        bool refused = false;
        guarded([&] { refused = !filterTestDataKey(key); });
        if (refused)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        prompts_->showError(QString::fromUtf8(error.what()));
    } catch (...) {
        prompts_->showError(QString());
    }
}

void MainWindow::setPortCommandsEnabled(bool enabled)
{
    // Save and Load too: their dialogs would run a loop of their own on top of the
    // command's wait, and the command could not go on until they closed.
    for (QWidget* control : QWidgetList{ui_->Button3, ui_->Button4, ui_->Button5, ui_->Button6,
                                        ui_->Button8, ui_->Button9, ui_->ComboBox1})
        control->setEnabled(enabled);
    // The check view's "Сохранить в файл…" opens a file dialog the same way.
    checkView_->setSavingEnabled(enabled);
}

void MainWindow::setSettingsEditorsEnabled(bool enabled)
{
    for (QWidget* control :
         QWidgetList{ui_->TabControl1, ui_->Edit3, ui_->ComboBox2, ui_->CheckBox2, ui_->MaskEdit2})
        control->setEnabled(enabled);
}

bool MainWindow::openSelectedPort(std::chrono::milliseconds extraPause)
{
    lineLoss_.reset();
    // A door is reached through its port as the site resolves it; it is no recent port.
    if (const SiteDoor* door = selectedDoor()) {
        if (link_->openNamedPort(QString::fromStdString(door->resolvedPort), extraPause))
            return true;
    } else {
        if (refusedAsTyped(SerialLink::portNameFromListText(ui_->ComboBox1->currentText())))
            return false;
        if (link_->openSelectedPort(ui_->ComboBox1->currentText(), extraPause)) {
            RecentPorts::remember(link_->deviceName());
            return true;
        }
    }
    // Stopped by a close of the window: nobody is left to read about it.
    if (link_->openFailure().cause == PortOpenFailure::Cause::Stopped)
        return false;
    prompts_->showMessage(withPortOpenFailure(tr("Ошибка открытия %1").arg(link_->deviceName()),
                                              link_->openFailure()));
    return false;
}

bool MainWindow::refusedAsTyped(const QString& portName)
{
    // A malformed network name is refused as typed, before any port is opened.
    const auto problem = malformedNetworkName(portName);
    if (!problem)
        return false;
    link_->close();
    prompts_->showMessage(tr("Ошибка открытия %1").arg(portName) + QLatin1Char('\n') +
                          networkNameProblemLine(*problem));
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!portBusy_) {
        link_->close();
        event->accept();
        return;
    }
    // A command is talking to the reader: the window closes once it has unwound.
    event->ignore();
    if (closeRequested_ || stopQuestionOpen_)
        return;
    if (runningCommand_ == PortCommand::Write || runningCommand_ == PortCommand::Firmware) {
        askToStopForClose();
        return;
    }
    // A read or the check view leaves nothing behind in the reader: stop at once.
    closeRequested_ = true;
    stopCommand();
}

void MainWindow::askToStopForClose()
{
    const QString text =
        runningCommand_ == PortCommand::Firmware
            ? tr("Идёт загрузка прошивки. Если прервать её, считыватель останется в "
                 "загрузчике без прошивки, и загрузку придётся повторить.\n\n"
                 "Прервать загрузку и закрыть окно?")
            : tr("Идёт запись настроек. Если прервать её, в считывателе останутся "
                 "частично записанные настройки, не сохранённые в его памяти.\n\n"
                 "Прервать запись и закрыть окно?");
    stopQuestionOpen_ = true;
    prompts_->askToStop(text, [this](bool stop) {
        stopQuestionOpen_ = false;
        if (!stop)
            return;
        if (portBusy_) {
            closeRequested_ = true;
            stopCommand();
        } else {
            close();
        }
    });
}

MainWindow::PortCommandScope::PortCommandScope(MainWindow& form, PortCommand command)
    : form_(form), outermost_(!form.portBusy_)
{
    if (!outermost_)
        return;
    form_.portBusy_ = true;
    form_.runningCommand_ = command;
    form_.focusBeforeCommand_ = QApplication::focusWidget();
    form_.link_->clearAbort();
    form_.setPortCommandsEnabled(false);
    if (command == PortCommand::Read)
        form_.setSettingsEditorsEnabled(false);
}

MainWindow::PortCommandScope::~PortCommandScope()
{
    if (!outermost_)
        return;
    if (form_.stopQuestionOpen_) {
        // The command ended before the user answered: there is nothing left to stop.
        form_.stopQuestionOpen_ = false;
        form_.prompts_->withdrawStopQuestion();
    }
    const bool resumeCheckView = form_.runningCommand_ != PortCommand::CheckView &&
                                 !form_.ui_->GroupBox3->isHidden() && !form_.closeRequested_;
    if (resumeCheckView) {
        // The command took the check view's port and closed it; the view listens again.
        // Its failure shows in the view: the command has said what it had to say.
        form_.runningCommand_ = PortCommand::CheckView;
        form_.listenInCheckView(false);
    }
    form_.portBusy_ = false;
    form_.setPortCommandsEnabled(true);
    form_.setSettingsEditorsEnabled(true);
    // The keyboard goes on where it was (in the port field after Return, say), not in
    // whichever field took the focus while the controls were held off.
    QWidget* before = form_.focusBeforeCommand_;
    if (before && before != QApplication::focusWidget() && before->isEnabled() &&
        before->isVisible() && form_.isActiveWindow())
        before->setFocus(Qt::OtherFocusReason);
    if (form_.closeRequested_) {
        form_.closeRequested_ = false;
        // The handler that owned the scope is still on the stack; close after it returns.
        QMetaObject::invokeMethod(&form_, &QWidget::close, Qt::QueuedConnection);
    }
}

} // namespace vantrel
