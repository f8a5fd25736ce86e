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
using vantrel::testing::report;
using vantrel::testing::runCli;
using vantrel::testing::startCli;

namespace {

// Waits until the program says it listens: bytes sent before that belong to nobody.
bool waitUntilListening(QProcess& process)
{
    QByteArray err;
    // waitForReadyRead reports on the current read channel alone, so standard error has to be that
    // channel while the loop waits for the message.
    process.setReadChannel(QProcess::StandardError);
    // 600 rounds of 100 ms give a running program up to a minute. The text is gathered in err
    // because the word may arrive split over two reads. Once the process has ended, each wait
    // returns at once and the loop soon runs out.
    for (int i = 0; i < 600 && !err.contains("listening"); ++i) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    process.setReadChannel(QProcess::StandardOutput);
    if (!err.contains("listening"))
        qWarning("monitor did not listen: %s", err.constData());
    return err.contains("listening");
}

// A missing file and an empty one both read as an empty array, so a caller can poll for a file
// that the program has yet to create.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Drives the command line program as a separate process and judges it by its exit code and its two
// output streams. The monitor tests read from a simulated reader and are skipped where that cannot
// start; the others run the program to its end through runCli. Qt Test pairs each function with
// the one of the same name ending in _data and calls it once per row, so the column names there
// must match the QFETCH names here.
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
        // The three bytes are the word in Windows-1251. In UTF-8 each of its letters takes two
        // bytes, so five bytes sent become eight shown, with the line end unchanged.
        QTest::newRow("code page to UTF-8")
            << QStringList{} << QByteArray("\xCD\xE5\xF2\r\n") << QByteArray("Нет\r\n");
        // No line feed is sent: the carriage return is shown as 0D like any other byte, and the
        // newline after it comes from the program.
        QTest::newRow("hexadecimal")
            << QStringList{"--hex"} << QByteArray("\x01\xC0\r") << QByteArray("01 C0 0D\n");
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
        // Declared after the simulator and the folder, so it is destroyed first: when a check
        // fails and returns early, the program is killed while its port and output file still
        // exist.
        QProcess process;
        startCli(process,
                 QStringList{"monitor", QString::fromStdString(sim.portPath()), "--output", file} +
                     options);
        QVERIFY(process.waitForStarted());
        QVERIFY(waitUntilListening(process));
        // In one piece for the hexadecimal row, so that it is one arrival and one line.
        sim.send(sent.toStdString(), options.contains("--hex") ? 0 : 3);
        // The output must be complete before the signal goes out, or the program could stop with
        // bytes still on their way.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(file), shown, 60000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        // A program killed by the signal would count as a crash. A normal exit shows that it
        // caught SIGINT and ended by itself, and the exit code has a meaning in that case alone.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Compared again after the end, because stopping must neither add to the file nor cut it
        // short.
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
        // The macro evaluates its expression repeatedly, so each try appends what has arrived
        // since the last one. Waiting for two newlines makes sure that both lines are whole before
        // they are matched.
        QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).count('\n') == 2, 60000);
        // The pattern ends in a carriage return because splitting at the newline leaves that
        // character on each line.
        const QRegularExpression line(
            "^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] [AB]\r$");
        // Splitting text that ends in a newline gives a third, empty piece, which mid drops.
        for (const QByteArray& l : out.split('\n').mid(0, 2))
            QVERIFY2(line.match(QString::fromUtf8(l)).hasMatch(), l.constData());
        ::kill(pid_t(process.processId()), SIGINT);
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
        // No signal is sent here: the program has to notice the loss and end by itself.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains(
            ": the port is gone (the device was unplugged, or its other end closed)"));
    }

    void preview_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("shown");
        // Without --data the bytes are 11 to 88, and without --no-card the second line is "No
        // Card". The doubled backslashes hand the program a backslash and a letter, which it turns
        // into the line end itself.
        QTest::newRow("window's defaults")
            << QStringList{"--format", "%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n", "--args",
                           "b0 b1 b2 b3 b4 b5 b6 b7"}
            << QByteArray("11 22 33 44 55 66 77 88\r\nNo Card\r\n");
        // Byte numbers count from 0 at the left of the data, so b1 is B2 and b0 is A1. The empty
        // no-card text adds nothing, not even a newline.
        QTest::newRow("own bytes without blanks, empty no-card")
            << QStringList{"--format", "%02X-%02X",        "--args",    "b1 b0",
                           "--data",   "A1B2C3D4E5F60718", "--no-card", ""}
            << QByteArray("B2-A1");
        // Pairs may be joined or set apart by more than one blank, and the case of digits does not
        // matter: the last pair, aB, is b7 and 03 is b2.
        QTest::newRow("blanks between some pairs")
            << QStringList{"--format",  "%02X %02x", "--args",
                           "b7 b2",     "--data",    "01 0203  04050607 aB",
                           "--no-card", ""}
            << QByteArray("AB 03");
        // The first digit after w names the low byte and the second the high one: b0 is 01 and b1
        // is 02, so w10 is 1 * 256 + 2 = 258. Swapped bytes would give 513.
        QTest::newRow("word of two bytes")
            << QStringList{"--format",  "%d\\n",  "--args",
                           "w10",       "--data", "01 02 03 04 05 06 07 08",
                           "--no-card", "-"}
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
        QTest::newRow("no format")
            << QStringList{"--args", "b0"} << "vantrel-cli preview: --format is needed";
        // Eight pairs of hexadecimal digits, nothing else: a lone digit would shift the bytes.
        const QString give =
            ": give eight bytes as pairs of hexadecimal digits, such as 11 22 33 44 55 66 77 88 or "
            "1122334455667788";
        // "1 122 33 ..." has the right sixteen digits, so a check that first removed the blanks
        // would accept it. Blanks at either end are refused too, and an empty value is an error,
        // not a request for the default bytes.
        const QStringList badData{"GG 22 33 44 55 66 77 88",  "112233445566778899",
                                  "1 2 3 4 5 6 7 8",          "11 22 33 44 55 66 77",
                                  "1 122 33 44 55 66 77 88",  " 11 22 33 44 55 66 77 88",
                                  "11 22 33 44 55 66 77 88 ", "11,22,33,44,55,66,77,88",
                                  "11 22 33 44 55 66 77 8",   ""};
        for (const QString& data : badData)
            QTest::newRow(qPrintable("--data '" + data + "'"))
                << QStringList{"--format", "x", "--args", "b0", "--data", data}
                << "vantrel-cli preview: --data " + data + give;
    }
    void previewUsageErrors()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, line);
        const CliRun run = runCli(QStringList{"preview"} + options);
        QCOMPARE(run.exitCode, 2);
        // Just the first line is fixed; whatever follows it on standard error is left open.
        QCOMPARE(QString::fromUtf8(run.err).split('\n').front(), line);
    }

    // A fault of the argument list or the format is an error of the command: on stderr,
    // ended by a newline, exit 1, nothing on stdout.
    void previewFaults_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("line");
        QTest::newRow("capital letter in the arguments")
            << QStringList{"--format", "%d", "--args", "B0"}
            << "vantrel-cli preview: Error char in arg\n";
        // A word takes two byte numbers, as in w10, and here the second is absent.
        QTest::newRow("byte number missing") << QStringList{"--format", "%d", "--args", "w1"}
                                             << "vantrel-cli preview: Error len for w\n";
        // One character over the limit of 255.
        QTest::newRow("format of 256 characters")
            << QStringList{"--format", QString(256, 'x'), "--args", "b0"}
            << "vantrel-cli preview: Error len format > 255\n";
    }
    void previewFaults()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, line);
        const CliRun run = runCli(QStringList{"preview"} + options);
        // Exit code 1 sets these faults apart from the usage errors, which end with 2.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(QString::fromUtf8(run.err), line);
    }

    void portsAsJson()
    {
        // Which ports exist depends on the machine, so the test asks for a valid JSON array and
        // accepts an empty one.
        const CliRun run = runCli({"ports", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QJsonParseError parse;
        const QJsonDocument doc = QJsonDocument::fromJson(run.out, &parse);
        QCOMPARE(parse.error, QJsonParseError::NoError);
        QVERIFY(doc.isArray());
    }

    // Every help text lists the exit codes of its own command; those that work on no port
    // have no per-port codes.
    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("codes");
        const QString perPort =
            "Exit codes:\n  0  every port succeeded\n  1  at least one port failed";
        QTest::newRow("program") << QStringList{"--help"} << "Usage: vantrel-cli COMMAND"
                                 << perPort;
        for (const char* command : {"read", "write", "flash", "monitor"})
            QTest::newRow(command) << QStringList{command, "--help"}
                                   << QStringLiteral("Usage: vantrel-cli ") + command << perPort;
        QTest::newRow("ports")
            << QStringList{"ports", "--help"} << "Usage: vantrel-cli ports"
            << "Exit codes:\n  0  the ports were listed\n  1  the port search failed";
        QTest::newRow("preview") << QStringList{"preview", "--help"} << "Usage: vantrel-cli preview"
                                 << "Exit codes:\n  0  the text was printed\n  1  the format or "
                                    "the argument list is at fault";
        QTest::newRow("report") << QStringList{"report", "--help"} << "Usage: vantrel-cli report"
                                << "Exit codes:\n  0  the report was written; with --door, the "
                                   "door's history was printed";
        QTest::newRow("write --help-all")
            << QStringList{"write", "--help-all"} << "Usage: vantrel-cli write" << perPort;
        // The long help is checked for the start of the exit code list; the row above holds the
        // full wording.
        QTest::newRow("preview --help-all")
            << QStringList{"preview", "--help-all"} << "Usage: vantrel-cli preview"
            << "Exit codes:\n  0  the text was printed";
    }
    void help()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        QFETCH(QString, codes);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.startsWith(usage), qPrintable(out));
        QVERIFY2(out.contains(codes), qPrintable(out));
        QVERIFY(out.contains("  2  a usage error"));
        // Finding the right codes does not rule out a per-port list beside them, so its absence is
        // checked separately.
        if (arguments[0] == "ports" || arguments[0] == "preview" || arguments[0] == "report")
            QVERIFY2(!out.contains("port failed"), qPrintable(out));
    }

    // Every command's help says which ports it takes: the commands that talk to readers
    // take serial ports and device servers alike; station watches serial ports only; ports
    // lists serial ports only; preview takes none.
    void helpNamesPortKinds_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("named");
        const QStringList everyKind = {"serial port", "tcp://HOST:PORT", "rfc2217://HOST:PORT",
                                       "tls://HOST:PORT", "rfc2217+tls://HOST:PORT"};
        for (const char* command : {"read", "write", "flash", "monitor", "audit"})
            QTest::newRow(command) << command << everyKind;
        QTest::newRow("station") << "station" << QStringList{"serial ports", "no network port"};
        // This help does name network addresses, but to say that they are not listed, so the row
        // looks for both.
        QTest::newRow("ports") << "ports"
                               << QStringList{"serial ports", "tcp://HOST:PORT",
                                              "rfc2217://HOST:PORT", "are not listed"};
        QTest::newRow("preview") << "preview" << QStringList{"Takes no port"};
    }
    void helpNamesPortKinds()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, named);
        const CliRun run = runCli({command, "--help"});
        QCOMPARE(run.exitCode, 0);
        // The help wraps its lines; a name may stand across a break.
        const QString out = QString::fromUtf8(run.out).simplified();
        // Each name is sought separately, so their order in the help is free.
        for (const QString& name : named)
            QVERIFY2(out.contains(name), qPrintable(name + " is not in: " + out));
    }

    void version()
    {
        const CliRun run = runCli({"--version"});
        QCOMPARE(run.exitCode, 0);
        // The pattern is open at its end: anything may follow the first two numbers.
        QVERIFY(QRegularExpression("^vantrel-cli \\d+\\.\\d+")
                    .match(QString::fromUtf8(run.out))
                    .hasMatch());
    }
};

// The guiless main provides an event loop, which QProcess and the QTRY macros use, and needs no
// display.
QTEST_GUILESS_MAIN(CliToolsTest)
#include "tools_test.moc"
