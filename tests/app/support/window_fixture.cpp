#include "support/window_fixture.h"

#include "common/job_waiting.h"

#include <QDir>
#include <QFile>

namespace vantrel::testing {

WindowFixture::WindowFixture(std::function<QStringList()> ports)
{
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    window = std::make_unique<MainWindow>(std::move(recorder), std::move(ports));
    waitForEachJobAsItStarts(*window);
}

} // namespace vantrel::testing

namespace {

// Every window test runs offscreen, also when started by hand outside ctest, and with the
// private run-time folder Qt wants (without it each test prints a warning).
const bool offscreenReady = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/vantrel-app-tests-runtime";
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QFile::setPermissions(QString::fromLocal8Bit(dir),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    return true;
}();

} // namespace
