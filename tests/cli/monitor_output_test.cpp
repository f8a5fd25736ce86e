// vantrel-cli monitor and its output: the --output file is touched only once the port is
// open, --append adds to it, a file or terminal that cannot be written ends the run with
// its reason, and Ctrl-C ends it cleanly, also while the port is still opening.
#include "cli/support/cli_process.h"
#include "reader_sim.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::report;
using vantrel::testing::runCli;
using vantrel::testing::startCli;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file");
}

// Collects stderr until `text` shows.
bool waitForError(QProcess& process, QByteArray& err, const QByteArray& text)
{
    for (int i = 0; i < 600 && !err.contains(text) && process.state() != QProcess::NotRunning;
         ++i) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    err += process.readAllStandardError();
    return err.contains(text);
}

// Whether the process has a handler of its own for SIGINT (from /proc: the mask of caught
// signals, where SIGINT is bit 1).
bool catchesInterrupt(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    }
    return false;
}

// A signal to the program, never to anyone else: a process that has ended has no id, and
// kill(0, ...) would reach the whole process group, this test with it.
void sendSignal(const QProcess& process, int signal)
{
    if (process.state() == QProcess::Running && process.processId() > 0)
        ::kill(pid_t(process.processId()), signal);
}

} // namespace

class CliMonitorOutputTest : public QObject
{
    Q_OBJECT
private slots:
    // A port that does not open leaves an older log as it was.
    void missingPortLeavesTheOldFile_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("replacing") << false;
        QTest::newRow("appending") << true;
    }
    void missingPortLeavesTheOldFile()
    {
        QFETCH(bool, append);
        QTemporaryDir dir;
        const QString log = dir.filePath("old.log");
        writeFile(log, "yesterday's cards\n");
        QStringList args{"monitor", dir.filePath("no-such-port"), "--output", log};
        if (append)
            args << "--append";
        const CliRun run = runCli(args);
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QCOMPARE(readFile(log), QByteArray("yesterday's cards\n"));
    }

    // Replacing or adding, once the port is open; Ctrl-C ends it without a word of Qt's.
    void outputReplacedOrAppended_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("replacing") << false << QByteArray("CARD 01\r\n");
        QTest::newRow("appending") << true << QByteArray("old\nCARD 01\r\n");
    }
    void outputReplacedOrAppended()
    {
        QFETCH(bool, append);
        QFETCH(QByteArray, expected);
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QTemporaryDir dir;
        const QString log = dir.filePath("cards.log");
        writeFile(log, "old\n");
        QStringList args{"monitor", QString::fromStdString(sim.portPath()), "--output", log};
        if (append)
            args << "--append";
        QProcess process;
        startCli(process, args);
        QByteArray err;
        QVERIFY(waitForError(process, err, "listening"));
        sim.send("CARD 01\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(readFile(log), expected, 60000);
        sendSignal(process, SIGINT);
        QVERIFY(process.waitForFinished(60000));
        err += process.readAllStandardError();
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(!err.contains("QFileDevice"), err.constData());
    }

    // Ctrl-C without --output: nothing but the listening line on stderr.
    void ctrlCWithoutAFileSaysNothingMore()
    {
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QProcess process;
        startCli(process, {"monitor", QString::fromStdString(sim.portPath())});
        QByteArray err;
        QVERIFY(waitForError(process, err, "listening"));
        sendSignal(process, SIGINT);
        QVERIFY(process.waitForFinished(60000));
        err += process.readAllStandardError();
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(err),
                 QString::fromStdString(sim.portPath()) + ": listening; Ctrl-C ends\n");
    }

    // Ctrl-C while the port opens: the run ends there and never claims to listen.
    void ctrlCDuringTheOpen()
    {
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QProcess process;
        startCli(process, {"monitor", QString::fromStdString(sim.portPath())});
        QVERIFY(process.waitForStarted());
        // The handler is set right before the open, which takes 200 ms of pauses.
        QTRY_VERIFY_WITH_TIMEOUT(catchesInterrupt(process.processId()), 60000);
        sendSignal(process, SIGINT);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(!err.contains("listening"), err.constData());
    }

    // A file that cannot be written ends the run with its reason.
    void unwritableOutputEndsTheRun()
    {
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full");
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QProcess process;
        startCli(process,
                 {"monitor", QString::fromStdString(sim.portPath()), "--output", "/dev/full"});
        QByteArray err;
        QVERIFY(waitForError(process, err, "listening"));
        sim.send("CARD 01\r\n");
        QVERIFY(process.waitForFinished(60000));
        err += process.readAllStandardError();
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains("/dev/full: cannot write: No space left on device"), err.constData());
    }
};

QTEST_GUILESS_MAIN(CliMonitorOutputTest)
#include "monitor_output_test.moc"
