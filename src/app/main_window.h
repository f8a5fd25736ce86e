#pragma once
// The main window "Vantrel  Конфигуратор" and its handlers. Handlers are thin: they
// gather inputs from the controls, call the core and link layers and show the results.
// The handlers live in files by subject: main_window.cpp (window, format table, preview,
// port search), main_window_config.cpp (read, write, and the mapping between the settings
// model and the controls), main_window_jobs.cpp (starting, awaiting, stopping and ending the
// reader jobs), main_window_files.cpp (CFG save and load),
// main_window_firmware.cpp (firmware), main_window_check.cpp (check mode),
// main_window_site.cpp (a door's lock and record line).

#include "app/user_prompts.h"
#include "app/window_messages.h"
#include "core/format_table.h"
#include "core/reader_settings.h"
#include "core/run_identity.h"
#include "core/site.h"
#include "jobs/reader_job.h"
#include "link/line_loss.h"

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace Ui {
class MainWindow;
}

namespace vantrel {

namespace app {
class WindowSiteRecord;
}
class CheckView;
class FirmwareProgressBar;
class ListeningLine;
class TransportExchange;
struct RomImage;

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // `prompts` defaults to real dialogs; `portSource` to the host's serial ports.
    explicit MainWindow(std::unique_ptr<UserPrompts> prompts = nullptr,
                        std::function<QStringList()> portSource = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // Handlers, named by what they do; the controls keep the form's object names.
    void fillPortListAndPreview(); // once the window is built
    // A site file given at start (--site): its doors lead the port list by name, and a
    // write to one of them is appended to the site's record.
    void setSite(std::shared_ptr<const Site> site);
    void updatePreview();          // every edit of the settings and of the test data
    void searchPorts();            // the port list's drop-down
    void readSettingsFromReader(); // "Прочитать"
    void writeSettingsToReader();  // "Записать"
    void updateFirmware();         // "Прошивка"
    void toggleCheckView();        // "Проверка" / "OK"
    void saveCfgFile();            // "Сохранить"
    void loadCfgFile();            // "Загрузить"
    // The load of "Загрузить" once a file is chosen, with its messages; also the file
    // named on the command line.
    void loadCfgFileNamed(const QString& fileName);
    void storeEditedFormat();    // the format editor into the table at the selected family
    void storeEditedArguments(); // the arguments editor into the table at the selected family
    void showSelectedFamily();   // a family's tab: the editors show its entries
    // The key filter of the test-data field: false (and `key` set to 0) refuses the key.
    bool filterTestDataKey(QChar& key);
    // Every setting the window shows, as the model the reader, the files and the command
    // line share.
    ReaderSettings settingsFromControls() const;

    // The per-family tables of format strings and argument lists, ANSI bytes.
    FormatTable table;

    // The window's port: the check view listens on it, the jobs borrow it.
    ListeningLine& line() { return *line_; }
    // The check view's text box with its batches, line limit and menu.
    CheckView& checkView() { return *checkView_; }
    Ui::MainWindow* form() { return ui_; }

    // True while a command talks to the reader; the port commands are held off then.
    bool portBusy() const { return portBusy_; }

signals:
    // A read, write or firmware job, or the check view's open, has begun; it has ended and
    // the controls are back.
    void readerJobStarted();
    void readerJobEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The key filter of testDataField, Return on the buttons, and the window's own wiring.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void connectHandlers();
    // The command buttons' shortcuts, their tool tips, and Return in the port field.
    void installShortcuts();
    struct CommandKey
    {
        QAbstractButton* button = nullptr;
        QKeySequence key;
        QString purpose; // the tool tip, before the key
    };
    QList<CommandKey> commandKeys() const;
    void applyTabOrder();
    void centreOnScreen();

    // Runs a handler body; an exception that escapes it is shown and the program goes on.
    void guarded(const std::function<void()>& body);
    // The commands that talk to the reader, as far as the window has to tell them apart.
    enum class PortCommand { Read, Write, Firmware, CheckView };
    // Holds off, while alive, whatever could change what the command sends or stall it.
    class PortCommandScope;
    void setPortCommandsEnabled(bool enabled);
    // The editors a read fills (tab strip with its two fields, no-card text, Wiegand
    // type, compatibility mode, byte order).
    void setSettingsEditorsEnabled(bool enabled);
    // Holds the controls off and awaits the open of the selected port for the check view;
    // `reportFailure` shows the open error.
    void startListening(bool reportFailure);
    QCoro::Task<> listenInCheckView(bool reportFailure);
    QCoro::Task<> openForCheckView(bool reportFailure);
    void endListening();
    void showCheckViewListening(bool listening);
    void handlePortLost(const LineLoss& loss);
    void askToStopForClose();
    // Ends the command under way at its next await (a job, the check view's open).
    void stopCommand();

    // Holds the controls off and lends the port to the job's own exchange; false, with the
    // message said, when the port's name is refused as typed (nothing is started then).
    bool beginJob(PortCommand command);
    // Awaits `plan` on the job's exchange and says how it ended, with the port still open;
    // the port closes once the message is closed, and the job ends from the event loop.
    QCoro::Task<> runJob(app::WindowJob command, jobs::ReaderJob plan, QString romPath);
    void keepJob(QCoro::Task<> job);
    // What a job's end changes in the window before its message: the controls a read
    // fills, the port list's memory.
    void takeJobOutcome(app::WindowJob command, const jobs::ReaderJobOutcome& outcome);
    void endJob();
    // A network name that is malformed as typed is refused, with the message saying why,
    // before any port is opened.
    bool refusedAsTyped(const QString& portName);
    // The site's door the port list's text names ("lobby-east — rfc2217://..."), if any.
    const SiteDoor* selectedDoor() const;
    // A write to a site's door holds the site's lock for its run: false, with the refusal
    // said, while another writer holds it (nothing is sent then).
    bool lockSiteForWrite();
    void unlockSite();
    // The line of a job on a site's door in the site's record, awaited until it is on the
    // disk; what the window adds to the job's message: the line that could not be
    // written, the door that now differs from its group.
    QCoro::Task<QString> recordDoorJob(app::WindowJob command, jobs::ReaderJobOutcome outcome);
    void appendToCheckView(const QByteArray& bytes);
    // Fills the controls and the table from a reading; `reported` names the settings the
    // reply held.
    void showReadSettings(const ReaderSettings& settings, const std::vector<std::string>& reported);

    Ui::MainWindow* ui_ = nullptr;
    std::unique_ptr<UserPrompts> prompts_;
    std::function<QStringList()> portSource_;
    std::shared_ptr<const Site> site_;
    // The site's record and lock, while a site is loaded.
    std::unique_ptr<app::WindowSiteRecord> siteRecord_;
    // The run of the job under way: one per read or write, as one per command run.
    RunIdentity jobRun_;
    std::unique_ptr<ListeningLine> line_;
    CheckView* checkView_ = nullptr; // a child of the window
    bool portBusy_ = false;
    PortCommand runningCommand_ = PortCommand::Read;
    // The job under way: the exchange it awaits over the window's port, the task that runs
    // it, the hold on the controls, the port it talks to (a door's resolved port, or the
    // port list's name), and for a firmware the image it sends and the bar it moves.
    std::unique_ptr<TransportExchange> jobLink_;
    std::optional<QCoro::Task<>> job_;
    std::unique_ptr<PortCommandScope> jobScope_;
    QString jobPort_;
    const SiteDoor* jobDoor_ = nullptr;
    std::unique_ptr<RomImage> jobRom_;
    std::unique_ptr<FirmwareProgressBar> firmwareBar_;
    // The check view's open under way, and its hold on the controls.
    std::optional<QCoro::Task<>> listening_;
    std::unique_ptr<PortCommandScope> listenScope_;
    // The window is going away: a job still under way ends without a word.
    bool destroying_ = false;
    // Close once the command under way has ended.
    bool closeRequested_ = false;
    bool stopQuestionOpen_ = false;
    // The check view has the port open and shows what arrives.
    bool checkViewListening_ = false;
    // Why the port opened last went away, if it did: the messages say what to do about it.
    std::optional<LineLoss> lineLoss_;
    // Where the keyboard was when a command began: holding the controls off moves the focus
    // away, and it comes back when they are released.
    QPointer<QWidget> focusBeforeCommand_;
};

// While alive, the port commands, the file commands and, for a read, the editors it fills
// are held off; a window close asked for meanwhile happens when the outermost scope ends,
// and a command started from the check view hands the port back to it. Nested scopes are
// harmless.
class MainWindow::PortCommandScope
{
public:
    PortCommandScope(MainWindow& form, PortCommand command);
    ~PortCommandScope();
    PortCommandScope(const PortCommandScope&) = delete;
    PortCommandScope& operator=(const PortCommandScope&) = delete;

private:
    MainWindow& form_;
    bool outermost_ = false;
};

} // namespace vantrel
