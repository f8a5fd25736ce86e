#pragma once
// Runs the real vantrel-cli executable, as a technician's shell would, and collects its
// exit code and both output streams.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vantrel::testing {

struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

inline QString cliPath()
{
    return qEnvironmentVariable("VANTREL_BINARY_DIR") + QStringLiteral("/src/cli/vantrel-cli");
}

// Starts the program; the caller waits on it (for monitor, which runs until told to stop).
inline void startCli(QProcess& process, const QStringList& arguments)
{
    process.setProgram(cliPath());
    process.setArguments(arguments);
#ifdef Q_OS_UNIX
    // As a service starts it: without a controlling terminal, so that no run waits for a
    // person at the terminal the tests were started from (an encrypted key's passphrase is
    // asked there). A test that plays the terminal sets its own.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.start();
}

// The slowest legitimate run (a reader that stays silent for the whole read timeout, on
// a loaded machine) ends well within this.
inline constexpr int kCliFinishMs = 120000;

// How the test waits for the program: blocked, or turning its event loop, for servers of
// its own that must answer the program meanwhile.
enum class Waiting { Blocked, TurningEvents };

// Waits for a started program to end (killed when it takes longer than `timeoutMs`) and
// takes what it printed.
inline CliRun finishRun(QProcess& process, int timeoutMs, Waiting waiting = Waiting::Blocked)
{
    CliRun run;
    if (waiting == Waiting::Blocked) {
        run.finished = process.waitForFinished(timeoutMs);
    } else {
        QSignalSpy finished(&process, &QProcess::finished);
        run.finished = process.state() == QProcess::NotRunning || finished.wait(timeoutMs);
    }
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline CliRun runCli(const QStringList& arguments)
{
    QProcess process;
    startCli(process, arguments);
    return finishRun(process, kCliFinishMs);
}

// A shell script as a technician would type it, run with `bash -euc` in `folder`, with
// vantrel-cli on its PATH and, as a service has it, no controlling terminal.
inline CliRun runShell(const QString& script, const QString& folder)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), cliPath().section('/', 0, -2) + ':' +
                                                   environment.value(QStringLiteral("PATH")));
    shell.setProcessEnvironment(environment);
    shell.setProgram(QStringLiteral("bash"));
    shell.setArguments({QStringLiteral("-euc"), script});
#ifdef Q_OS_UNIX
    shell.setChildProcessModifier([] { ::setsid(); });
#endif
    shell.start();
    return finishRun(shell, kCliFinishMs);
}

// What a run did, for a failing check's message.
inline QString report(const CliRun& run)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

} // namespace vantrel::testing
