#pragma once
// The window awaits its reader jobs from the event loop, so a click on "Прочитать" returns
// while the read is under way. Most window tests read what a command said right after
// starting it: for them the window's start of a job runs the event loop until the job has
// ended, as a user would wait before looking. The loop ends at the job's end itself, so a
// test's timer sees the controls held off until the command returns, as before.

#include "app/main_window.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace vantrel::testing {

inline void waitForEachJobAsItStarts(MainWindow& window)
{
    QObject::connect(&window, &MainWindow::readerJobStarted, &window, [&window] {
        QEventLoop untilEnded;
        QObject::connect(&window, &MainWindow::readerJobEnded, &untilEnded, &QEventLoop::quit);
        QTimer::singleShot(120000, &untilEnded, [&untilEnded] {
            qWarning("a reader job was still under way after 120 s");
            untilEnded.quit();
        });
        if (window.portBusy())
            untilEnded.exec();
    });
}

} // namespace vantrel::testing
