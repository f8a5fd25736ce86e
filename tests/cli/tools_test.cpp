// vantrel-cli monitor, preview, ports and the help texts.
#include "cli/support/cli_process.h"
#include "reader_sim.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::runCli;
using vantrel::testing::startCli;

namespace {

QString report(const CliRun& run)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

// Waits until the program says it listens: bytes sent before that belong to nobody.
bool waitUntilListening(QProcess& process)
{
    QByteArray err;
    process.setReadChannel(QProcess::StandardError);
    for (int i = 0; i < 600 && !err.contains("listening"); ++i) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    process.setReadChannel(QProcess::StandardOutput);
    if (!err.contains("listening"))
        qWarning("monitor did not listen: %s", err.constData());
    return err.contains("listening");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class CliToolsTest : public QObject
{
    Q_OBJECT
private slots:
    void monitorUntilCtrlC_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("card lines as text, split arrivals joined")
            << QStringList{} << QByteArray("CARD 0011223344\r\nNo Card\r\n")
            << QByteArray("CARD 0011223344\r\nNo Card\r\n");
        QTest::newRow("code page to UTF-8") << QStringList{} << QByteArray("\xCD\xE5\xF2\r\n")
                                            << QByteArray("Нет\r\n");
        QTest::newRow("hexadecimal") << QStringList{"--hex"} << QByteArray("\x01\xC0\r")
                                     << QByteArray("01 C0 0D\n");
    }
    void monitorUntilCtrlC()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, shown);
        ReaderSim sim;
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        QTemporaryDir dir;
        const QString file = dir.filePath("seen.txt");
        QProcess process;
        startCli(process, QStringList{"monitor", QString::fromStdString(sim.portPath()), "--output", file} + options);
        QVERIFY(process.waitForStarted());
        QVERIFY(waitUntilListening(process));
        // In one piece for the hexadecimal row, so that it is one arrival and one line.
        sim.send(sent.toStdString(), options.contains("--hex") ? 0 : 3);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(file), shown, 60000);
        ::kill(process.processId(), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(readFile(file), shown);
        // The file is written as well as the terminal, not instead of it.
        QCOMPARE(process.readAllStandardOutput(), shown);
    }

    void monitorTimestampsEachLine()
    {
        ReaderSim sim;
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        QProcess process;
        startCli(process, {"monitor", QString::fromStdString(sim.portPath()), "--timestamps"});
        QVERIFY(waitUntilListening(process));
        sim.send("A\r\nB\r\n");
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).count('\n') == 2, 60000);
        const QRegularExpression line("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] [AB]\r$");
        for (const QByteArray& l : out.split('\n').mid(0, 2))
            QVERIFY2(line.match(QString::fromUtf8(l)).hasMatch(), l.constData());
        ::kill(process.processId(), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
    }

    void monitorEndsWhenThePortVanishes()
    {
        ReaderSim sim;
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        QProcess process;
        startCli(process, {"monitor", QString::fromStdString(sim.portPath())});
        QVERIFY(waitUntilListening(process));
        sim.vanish();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains(": the port went away"));
    }

    void preview_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("window's defaults")
            << QStringList{"--format", "%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n", "--args",
                           "b0 b1 b2 b3 b4 b5 b6 b7"}
            << QByteArray("11 22 33 44 55 66 77 88\r\nNo Card\r\n");
        QTest::newRow("own bytes without blanks, empty no-card")
            << QStringList{"--format", "%02X-%02X", "--args", "b1 b0", "--data", "A1B2", "--no-card", ""}
            << QByteArray("B2-A1");
        QTest::newRow("word of two bytes")
            << QStringList{"--format", "%d\\n", "--args", "w10", "--data", "01 02 03 04 05 06 07 08", "--no-card", "-"}
            << QByteArray("258\n-");
    }
    void preview()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, shown);
        const CliRun run = runCli(QStringList{"preview"} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(run.out, shown);
    }

    void previewUsageErrors_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("line");
        QTest::newRow("no format") << QStringList{"--args", "b0"} << "vantrel-cli preview: --format is needed";
        QTest::newRow("bytes not hexadecimal") << QStringList{"--format", "x", "--args", "b0", "--data", "GG"}
                                               << "vantrel-cli preview: --data GG: give up to eight bytes in "
                                                  "hexadecimal, such as 11 22 33 44 55 66 77 88";
        QTest::newRow("nine bytes") << QStringList{"--format", "x", "--args", "b0", "--data", "112233445566778899"}
                                    << "vantrel-cli preview: --data 112233445566778899: give up to eight bytes in "
                                       "hexadecimal, such as 11 22 33 44 55 66 77 88";
    }
    void previewUsageErrors()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, line);
        const CliRun run = runCli(QStringList{"preview"} + options);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(QString::fromUtf8(run.err).split('\n').front(), line);
    }

    void portsAsJson()
    {
        const CliRun run = runCli({"ports", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QJsonParseError parse;
        const QJsonDocument doc = QJsonDocument::fromJson(run.out, &parse);
        QCOMPARE(parse.error, QJsonParseError::NoError);
        QVERIFY(doc.isArray());
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::newRow("program") << QStringList{"--help"} << "Usage: vantrel-cli COMMAND";
        for (const char* command : {"ports", "read", "write", "flash", "monitor", "preview"})
            QTest::newRow(command) << QStringList{command, "--help"} << QStringLiteral("Usage: vantrel-cli ") + command;
    }
    void help()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.startsWith(usage), qPrintable(out));
        // Every help text lists the exit codes.
        QVERIFY(out.contains("Exit codes:\n  0  every port succeeded\n  1  at least one port failed"));
        QVERIFY(out.contains("  2  a usage error"));
    }

    void version()
    {
        const CliRun run = runCli({"--version"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QRegularExpression("^vantrel-cli \\d+\\.\\d+").match(QString::fromUtf8(run.out)).hasMatch());
    }
};

QTEST_GUILESS_MAIN(CliToolsTest)
#include "tools_test.moc"
