// vantrel-cli flash against simulated readers: several readers at once, each receiving
// the image intact, a reader that fails alone, and ROM files refused before any port is
// touched.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "common/bytes.h"
#include "common/rom_builder.h"
#include "reader_sim.h"

#include <QtTest>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <memory>
#include <vector>

using readersim::Faults;
using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::countField;
using vantrel::testing::patternedPayload;
using vantrel::testing::Readers;
using vantrel::testing::report;
using vantrel::testing::RomFolder;
using vantrel::testing::runCli;
using vantrel::testing::toBytes;

namespace {

QString path(const ReaderSim& sim)
{
    return QString::fromStdString(sim.portPath());
}

} // namespace

class CliFlashTest : public QObject
{
    Q_OBJECT
private slots:
    void severalReadersAtOnce_data()
    {
        QTest::addColumn<int>("readers");
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("blocks"); // the frames sent, as flash --check counts them
        // 0xC0 and 0xDB occur in the pattern, so the framing is exercised on every reader.
        QTest::newRow("two readers, whole blocks") << 2 << 4 * 262 << 4;
        // The closing short frame is a block like the others in every count.
        QTest::newRow("three readers, a trailing short block") << 3 << 3 * 262 + 10 << 4;
        QTest::newRow("a ROM of 1,000 bytes") << 1 << 1000 - 4 << 4;
        QTest::newRow("one reader, one block") << 1 << 262 << 1;
    }
    void severalReadersAtOnce()
    {
        QFETCH(int, readers);
        QFETCH(int, payload);
        QFETCH(int, blocks);
        Readers sims;
        QStringList args{"flash"};
        for (int i = 0; i < readers; ++i)
            sims.add();
        REQUIRE_READERS(sims);
        args << sims.paths();
        RomFolder folder;
        const QByteArray body = patternedPayload(payload, 7, 3, 256);
        const QByteArray count = countField(quint32(payload + 4));
        args << folder.write(QByteArray("skipped header") + body + count);

        const CliRun run = runCli(args);
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QString expectedOut;
        for (const auto& sim : sims)
            expectedOut +=
                path(*sim) + (blocks == 1
                                  ? QStringLiteral(": firmware loaded (1 block)\n")
                                  : QStringLiteral(": firmware loaded (%1 blocks)\n").arg(blocks));
        QCOMPARE(QString::fromUtf8(run.out), expectedOut);
        // The trailing short block carries the first bytes of the count field with it.
        const QByteArray image = payload % 262 == 0 ? body : body + count;
        for (const auto& sim : sims) {
            QCOMPARE(toBytes(sim->bootImage()), image);
            QCOMPARE(sim->bootLoaderEntries(), 1);
            QCOMPARE(QByteArray::fromStdString(sim->commands().front()), QByteArray("RPOG\xC0\r"));
        }
        // stderr is no terminal here: plain progress lines, no cursor movements.
        QVERIFY(!run.err.contains('\x1b'));
        for (const auto& sim : sims)
            QVERIFY(run.err.contains(
                (path(*sim) + QStringLiteral(": block %1 of %1, 100%").arg(blocks)).toUtf8()));

        // The JSON line gives the same count, and flash --check the same again.
        const CliRun json =
            runCli(QStringList{"flash", "--json", sims.paths().front(), args.last()});
        QVERIFY2(json.exitCode == 0, qPrintable(report(json)));
        QVERIFY2(
            json.out.contains(QStringLiteral("\"block\":%1,\"blocks\":%1").arg(blocks).toUtf8()),
            qPrintable(report(json)));
        const CliRun check = runCli({"flash", "--check", args.last()});
        QVERIFY2(check.out.contains((blocks == 1 ? QStringLiteral(" in 1 block")
                                                 : QStringLiteral(" in %1 blocks").arg(blocks))
                                        .toUtf8()),
                 qPrintable(report(check)));
    }

    void oneReaderFailsAlone_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        // Blocks are counted from 1, as the progress counts them: the third block is block 3,
        // of all 5, as station says it.
        QTest::newRow("block not acknowledged") << "missing-block"
                                                << ": block 3 of 5: no ASK106 within 2000 ms\n";
        QTest::newRow("no boot-loader")
            << "no-boot-loader"
            << ": PROG: no ASK106 from the boot-loader in 6 attempts of 50 ms\n";
        QTest::newRow("port vanishes") << "vanish"
                                       << ": block 3 of 5: the port went away; the reader waits in "
                                          "its boot-loader for a new upload\n";
    }
    void oneReaderFailsAlone()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        Faults faults;
        if (fault == "missing-block")
            faults.missingBlockAck = 2;
        else if (fault == "no-boot-loader")
            faults.progAnswerOn = 0;
        else
            faults.vanishAfterBlock = 1;
        ReaderSim good;
        ReaderSim bad(faults);
        std::string error;
        if (!good.start(&error) || !bad.start(&error))
            QSKIP(error.c_str());
        RomFolder folder;
        const QByteArray body = patternedPayload(5 * 262, 11, 1, 256);
        const QString rom = folder.write(body + countField(5 * 262 + 4));
        const CliRun run = runCli({"flash", path(good), path(bad), rom});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out), path(good) + ": firmware loaded (5 blocks)\n");
        QVERIFY2(run.err.endsWith((path(bad) + line).toUtf8()), qPrintable(report(run)));
        QCOMPARE(toBytes(good.bootImage()), body);
    }

    // The ROM file is replaced while four readers take it: each still gets, whole, the
    // image that was checked at the start.
    void romReplacedDuringTheUploadChangesNothing()
    {
        Readers sims;
        QStringList args{"flash"};
        Faults paced;
        paced.paceAtWireTime = true;
        for (int i = 0; i < 4; ++i)
            sims.add(paced);
        REQUIRE_READERS(sims);
        args << sims.paths();
        RomFolder folder;
        const QByteArray body = patternedPayload(6 * 262, 3, 1, 256);
        const QString rom = folder.write(body + countField(6 * 262 + 4));
        args << rom;
        QProcess process;
        vantrel::testing::startCli(process, args);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(sims.front()->blocksReceived() >= 1, 60000);
        // Rewritten in place, as a copy over it does: the same file, other bytes.
        QFile replacement(rom);
        QVERIFY(replacement.open(QIODevice::WriteOnly | QIODevice::Truncate));
        replacement.write(QByteArray(qsizetype(6) * 262, char(0x42)) + countField(6 * 262 + 4));
        replacement.close();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        for (const auto& sim : sims)
            QCOMPARE(toBytes(sim->bootImage()), body);
    }

    // On a terminal the live display keeps to its size: no line wider than the terminal
    // (it would wrap and the redraw would climb too few rows), and with more ports than
    // rows one line sums up those not shown.
    void liveDisplayKeepsToTheTerminal()
    {
        int master = -1;
        int slave = -1;
        struct winsize size = {};
        size.ws_col = 40;
        size.ws_row = 4;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            QSKIP("no pseudo-terminal for the display");
        const QString terminal = QString::fromLocal8Bit(::ttyname(slave));
        Readers sims;
        QStringList args{"flash"};
        for (int i = 0; i < 5; ++i)
            sims.add();
        REQUIRE_READERS(sims);
        args << sims.paths();
        RomFolder folder;
        args << folder.write(patternedPayload(2 * 262, 3, 1, 256) + countField(2 * 262 + 4));
        QProcess process;
        process.setStandardErrorFile(terminal);
        vantrel::testing::startCli(process, args);
        QVERIFY(process.waitForStarted());
        QByteArray shown;
        const auto drain = [&] {
            char buffer[4096];
            pollfd p{master, POLLIN, 0};
            while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                const auto n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                shown.append(buffer, n);
            }
        };
        QTRY_VERIFY_WITH_TIMEOUT((drain(), process.state() == QProcess::NotRunning), 120000);
        drain();
        ::close(slave);
        ::close(master);
        QCOMPARE(process.exitCode(), 0);
        // Every drawn line, without its erase sequences, fits in 39 columns.
        QVERIFY(shown.contains("\x1b[2K"));
        int summaries = 0;
        for (QByteArray line : shown.split('\n')) {
            const qsizetype start = line.lastIndexOf("\x1b[2K");
            if (start < 0)
                continue;
            line = line.mid(start + 4);
            line.replace("\x1b[J", "");
            line.replace("\r", "");
            QVERIFY2(QString::fromUtf8(line).size() <= 39, line.constData());
            summaries += line.startsWith("5 ports: ") ? 1 : 0;
        }
        QVERIFY2(summaries > 0, shown.constData());
    }

    void refusedRomTouchesNoPort_data()
    {
        QTest::addColumn<QByteArray>("file"); // null: no such file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << ": cannot read the ROM file";
        QTest::newRow("three bytes")
            << QByteArray("abc") << ": not a ROM file: shorter than its 4-byte length";
        QTest::newRow("count beyond the file")
            << QByteArray("ab") + countField(100)
            << ": not a ROM file: the length at its end is beyond the file's size";
        QTest::newRow("count of four") << countField(4) << ": the ROM file holds no firmware";
        QTest::newRow("over 16 MiB")
            << QByteArray(16 * 1024 * 1024 - 262, 'x') + QByteArray(262, 'y') + countField(266)
            << ": not a ROM file: larger than 16 MiB";
    }
    void refusedRomTouchesNoPort()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        ReaderSim sim;
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        RomFolder folder;
        const QString rom = file.isNull() ? folder.filePath("absent.ROM") : folder.write(file);
        const CliRun run = runCli({"flash", path(sim), rom});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(QString::fromUtf8(run.err), rom + message + "\n");
        QCOMPARE(sim.receivedBytes().size(), std::size_t(0));

        // --check refuses the file alike, without a reader.
        const CliRun check = runCli({"flash", "--check", rom});
        QCOMPARE(check.exitCode, 2);
        QCOMPARE(QString::fromUtf8(check.err), rom + message + "\n");
        QCOMPARE(check.out, QByteArray());
    }

    // flash --check: a file the upload takes, described as the upload will send it.
    void checkDescribesTheImage_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("said"); // after "FILE: "
        const QByteArray whole = patternedPayload(3 * 262, 5, 1, 256);
        QTest::newRow("whole blocks") << whole + countField(3 * 262 + 4)
                                      << "a firmware image of 786 bytes in 3 blocks of 262 bytes; "
                                         "the length at the end, 790, fits the "
                                         "file (790 bytes)";
        QTest::newRow("a trailing short block")
            << whole + "0123456789" + countField(3 * 262 + 14)
            << "a firmware image of 796 bytes in 4 blocks (3 of 262 bytes, then 10 bytes); the "
               "length at the end, "
               "800, fits the file (800 bytes)";
        QTest::newRow("shorter than a block") << QByteArray(40, 'x') + countField(44)
                                              << "a firmware image of 40 bytes in 1 block; the "
                                                 "length at the end, 44, fits the file (44 bytes)";
        QTest::newRow("bytes before the image")
            << QByteArray(123, 'z') + whole + countField(3 * 262 + 4)
            << "a firmware image of 786 bytes in 3 blocks of 262 bytes; the length at the end, "
               "790, fits the "
               "file (913 bytes); the 123 bytes before the image are not read";
    }
    void checkDescribesTheImage()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, said);
        RomFolder folder;
        const QString rom = folder.write(file);
        const CliRun run = runCli({"flash", "--check", rom});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out), rom + ": " + said + "\n");
        QCOMPARE(run.err, QByteArray());
    }

    // --check takes the file alone: a port beside it is a usage error, and nothing is sent.
    void checkTakesNoPort()
    {
        ReaderSim sim;
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        RomFolder folder;
        const QString rom = folder.write(QByteArray(40, 'x') + countField(44));
        for (const QStringList& arguments :
             {QStringList{"flash", "--check", path(sim), rom}, QStringList{"flash", "--check"}}) {
            const CliRun run = runCli(arguments);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.startsWith("vantrel-cli flash: --check"), run.err.constData());
        }
        QCOMPARE(sim.receivedBytes().size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(CliFlashTest)
#include "flash_test.moc"
