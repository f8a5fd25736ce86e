#pragma once
// The window against the simulated reader on a pseudo-terminal, with its message boxes
// recorded instead of shown.

#include "app/main_window.h"
#include "app/user_prompts.h"
#include "link/listening_line.h"
#include "reader_sim.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace vantrel::testing {

class RecordedPrompts : public UserPrompts
{
public:
    void showMessage(const QString& text) override;
    // Errors land among the messages so that a test sees the order the user saw.
    void showError(const QString& text) override;
    QString openFileName(const QString& filter) override;
    QString saveFileName(const QString&) override { return fileToSave; }
    void askToStop(const QString& text, std::function<void(bool)> answer) override;
    void withdrawStopQuestion() override;

    QStringList messages;
    QStringList filters;
    QString fileToOpen;
    QString fileToSave; // empty: the save dialog is cancelled
    // Runs as each message is recorded: the state of the window at that moment is what
    // the user saw beside the message box.
    std::function<void()> atMessage;
    QStringList questions;
    // The unanswered stop question's answer; the test calls it to answer.
    std::function<void(bool)> pendingAnswer;
    int withdrawnQuestions = 0;
};

struct ReaderBench
{
    explicit ReaderBench(readersim::Faults faults = {});

    // False, with the reason, where no pseudo-terminal can be had; the window is built
    // only once the reader runs.
    bool start(QString* why);

    template <typename W> W* get(const char* name) const
    {
        W* w = window->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QString path() const { return QString::fromStdString(sim.portPath()); }
    ListeningLine& line() { return window->line(); }
    QComboBox* portBox() const { return get<QComboBox>("portField"); }
    void choosePort() { portBox()->setEditText(path()); }

    // A command that starts a reader job returns once the job has ended, as the tests
    // read what it said right after: they run the event loop until then. A test of what
    // the window does while a job is awaited turns this off before start().
    bool finishJobsBeforeReturning = true;

    // Declared first so that it outlives the window and its open port.
    readersim::ReaderSim sim;
    RecordedPrompts* prompts = nullptr; // owned by the window once it is built
    std::unique_ptr<MainWindow> window;

private:
    std::unique_ptr<RecordedPrompts> unclaimedPrompts_;
};

} // namespace vantrel::testing

// A macro because QSKIP has to return from the test function itself. A machine without
// pseudo-terminals skips these tests rather than failing them.
#define START_READER_BENCH(bench)                                                                  \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!(bench).start(&why_))                                                                 \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + why_));                      \
    } while (false)
