#include "app/main_window.h"

#include "app/ansi_text.h"
#include "app/check_view.h"
#include "app/firmware_progress_bar.h"
#include "app/port_combo_box.h"
#include "app/port_open_message.h"
#include "app/recent_ports.h"
#include "app/tab_strip.h"
#include "app/user_prompts.h"
#include "app/window_site_record.h"
#include "core/preview.h"
#include "link/firmware_image.h"
#include "link/listening_line.h"
#include "link/port_search.h"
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
      line_(std::make_unique<ListeningLine>())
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
        ui_->familyTabs->addTab(QString::fromLatin1(caption.data(), qsizetype(caption.size())));
    ui_->familyTabs->setCurrentIndexSilently(Default);

    ui_->formatField->setText(app::fromAnsi(table.formats[Default]));
    ui_->argumentsField->setText(app::fromAnsi(table.arguments[Default]));
    ui_->noCardField->setText(app::fromAnsi(kDefaultNoCard));
    ui_->testDataField->setText(app::fromAnsi(kDefaultTestData));
    ui_->byteOrderField->setText(QStringLiteral("01234567"));
    ui_->wiegandField->setCurrentIndex(0);
    ui_->checkGroup->hide();
    checkView_ = new CheckView(ui_->checkOutput, *prompts_, this);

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
    if (jobLink_ || listening_) {
        // Gone while a job runs or the check view's port opens (the program ends some other
        // way than by a close): it stops and unwinds, each await ending at once, and ends
        // before the link it awaits goes.
        destroying_ = true;
        stopCommand();
        QElapsedTimer unwinding;
        unwinding.start();
        while ((jobLink_ || listening_) && unwinding.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    listenScope_.reset();
    jobScope_.reset();
    if (jobLink_)
        line_->endLoan();
    jobLink_.reset();
    // The port closes before the controls that show its bytes go away.
    line_.reset();
    delete ui_;
}

void MainWindow::connectHandlers()
{
    auto wire = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    wire(ui_->readButton, &QPushButton::clicked, &MainWindow::readSettingsFromReader);
    wire(ui_->writeButton, &QPushButton::clicked, &MainWindow::writeSettingsToReader);
    wire(ui_->firmwareButton, &QPushButton::clicked, &MainWindow::updateFirmware);
    wire(ui_->checkButton, &QPushButton::clicked, &MainWindow::toggleCheckView);
    wire(ui_->saveButton, &QPushButton::clicked, &MainWindow::saveCfgFile);
    wire(ui_->loadButton, &QPushButton::clicked, &MainWindow::loadCfgFile);
    wire(ui_->formatField, &QLineEdit::textChanged, &MainWindow::storeEditedFormat);
    wire(ui_->argumentsField, &QLineEdit::textChanged, &MainWindow::storeEditedArguments);
    wire(ui_->noCardField, &QLineEdit::textChanged, &MainWindow::updatePreview);
    wire(ui_->testDataField, &QLineEdit::textChanged, &MainWindow::updatePreview);
    wire(ui_->familyTabs, &TabStrip::changed, &MainWindow::showSelectedFamily);
    ui_->portField->setDropDownHandler([this] { guarded([this] { searchPorts(); }); });
    ui_->testDataField->installEventFilter(this);
    // Composed input would reach the field without passing the key filter.
    ui_->testDataField->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(line_.get(), &ListeningLine::idleBytesArrived, this, [this](const QByteArray& bytes) {
        guarded([this, &bytes] { appendToCheckView(bytes); });
    });
    connect(line_.get(), &ListeningLine::portLost, this,
            [this](const LineLoss& loss) { guarded([this, &loss] { handlePortLost(loss); }); });
}

void MainWindow::applyTabOrder()
{
    // Reading order: row by row, left to right, then down through the view shown (the
    // hidden one is skipped) to the button that switches the views.
    const QWidgetList chain = {
        ui_->portField,      ui_->firmwareButton,                      // top row
        ui_->readButton,     ui_->compatibilityCheck, ui_->loadButton, // settings, first row
        ui_->writeButton,    ui_->wiegandField,       ui_->byteOrderField,
        ui_->saveButton, // settings, second row
        ui_->testDataField,  ui_->familyTabs,         ui_->formatField,
        ui_->argumentsField, // format view
        ui_->noCardField,    ui_->resultBox,
        ui_->checkOutput, // check view
        ui_->checkButton,
    };
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    ui_->resultBox->setTabChangesFocus(true);
    ui_->checkOutput->setTabChangesFocus(true);
    // Return and Enter press a focused button, as on the desktop technicians come from
    // (Qt leaves them to dialogs' default buttons).
    for (QPushButton* button : {ui_->readButton, ui_->writeButton, ui_->firmwareButton,
                                ui_->checkButton, ui_->saveButton, ui_->loadButton})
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
    QString testData = ui_->testDataField->displayText();
    testData.replace(QLatin1Char('_'), QLatin1Char(' '));
    const std::string result = EvaluatePreview(
        app::toAnsi(testData), app::toAnsi(ui_->formatField->text()),
        app::toAnsi(ui_->argumentsField->text()), app::toAnsi(ui_->noCardField->text()));
    ui_->resultBox->setPlainText(resultBoxText(result));
}

void MainWindow::setSite(std::shared_ptr<const Site> site)
{
    site_ = std::move(site);
    siteRecord_ = site_ ? std::make_unique<app::WindowSiteRecord>(site_) : nullptr;
    searchPorts();
}

const SiteDoor* MainWindow::selectedDoor() const
{
    if (!site_)
        return nullptr;
    return site_->door(
        ListeningLine::portNameFromListText(ui_->portField->currentText()).toStdString());
}

void MainWindow::searchPorts()
{
    PortComboBox* ports = ui_->portField;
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
    table.formats[ui_->familyTabs->currentIndex()] = app::toAnsi(ui_->formatField->text());
    updatePreview();
}

void MainWindow::storeEditedArguments()
{
    table.arguments[ui_->familyTabs->currentIndex()] = app::toAnsi(ui_->argumentsField->text());
    updatePreview();
}

void MainWindow::showSelectedFamily()
{
    // A field set to the text it already shows stays silent, so only real changes store
    // back and rerun the preview.
    const int family = ui_->familyTabs->currentIndex();
    const QString format = app::fromAnsi(table.formats[family]);
    if (ui_->formatField->text() != format)
        ui_->formatField->setText(format);
    const QString arguments = app::fromAnsi(table.arguments[family]);
    if (ui_->argumentsField->text() != arguments)
        ui_->argumentsField->setText(arguments);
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
    if (watched == ui_->testDataField) {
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
    for (QWidget* control :
         QWidgetList{ui_->readButton, ui_->writeButton, ui_->firmwareButton, ui_->checkButton,
                     ui_->saveButton, ui_->loadButton, ui_->portField})
        control->setEnabled(enabled);
    // The check view's "Сохранить в файл…" opens a file dialog the same way.
    checkView_->setSavingEnabled(enabled);
}

void MainWindow::setSettingsEditorsEnabled(bool enabled)
{
    for (QWidget* control : QWidgetList{ui_->familyTabs, ui_->noCardField, ui_->wiegandField,
                                        ui_->compatibilityCheck, ui_->byteOrderField})
        control->setEnabled(enabled);
}

bool MainWindow::refusedAsTyped(const QString& portName)
{
    // A malformed network name is refused as typed, before any port is opened.
    const auto problem = malformedNetworkName(portName);
    if (!problem)
        return false;
    line_->close();
    prompts_->showMessage(tr("Ошибка открытия %1").arg(portName) + QLatin1Char('\n') +
                          networkNameProblemLine(*problem));
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!portBusy_) {
        line_->close();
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
                                 !form_.ui_->checkGroup->isHidden() && !form_.closeRequested_;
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
    // The command took the check view's port and closed it; the view listens again. Its
    // failure shows in the view: the command has said what it had to say.
    if (resumeCheckView)
        form_.startListening(false);
}

} // namespace vantrel
