// vantrel-cli write, flash and apply meeting what a shell does to a long run: the reader of its
// output goes away (a real pipe into `head -n 1`), the session hangs up (a real SIGHUP),
// the technician presses Ctrl-C once or twice (real SIGINTs). No reader may be left half
// done by the first three; the second Ctrl-C stops at once and every line says what state
// its reader is left in.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "common/bytes.h"
#include "common/rom_builder.h"
#include "reader_sim.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

using readersim::Faults;
using readersim::ReaderSim;
using vantrel::testing::cliPath;
using vantrel::testing::countField;
using vantrel::testing::patternedPayload;
using vantrel::testing::Readers;
using vantrel::testing::RomFolder;
using vantrel::testing::toBytes;

namespace {

constexpr int kBlocks = 8;
constexpr int kReaders = 3;

QString path(const ReaderSim& sim)
{
    return QString::fromStdString(sim.portPath());
}

// The first reader answers at once, the others slowly: its line comes out (and `head`
// goes away) while they are still at work.
Faults slowReader(bool flash)
{
    Faults f;
    if (flash)
        f.paceAtWireTime = true;
    else
        f.replyDelay = std::chrono::milliseconds{150};
    return f;
}

// Whether every slow reader has taken the first step that changes it.
bool allBegun(const Readers& sims, bool flash)
{
    for (std::size_t i = 1; i < sims.size(); ++i) {
        if (flash ? sims[i]->blocksReceived() < 1 : sims[i]->commands().size() < 2)
            return false;
    }
    return true;
}

// A signal to the program, never to anyone else: a process that has ended has no id, and
// kill(0, ...) would reach the whole process group, this test with it.
void sendSignal(const QProcess& process, int signal)
{
    if (process.state() == QProcess::Running && process.processId() > 0)
        ::kill(pid_t(process.processId()), signal);
}

} // namespace

class CliSignalsTest : public QObject
{
    Q_OBJECT
private slots:
    void hardwareWorkMeetsTheShell_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("event");
        for (const char* command : {"flash", "write", "apply"}) {
            for (const char* event : {"pipe closed", "hang-up", "one interrupt", "two interrupts"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(command, event)))
                    << command << event;
        }
    }
    void hardwareWorkMeetsTheShell()
    {
        QFETCH(QString, command);
        QFETCH(QString, event);
        const bool flash = command == "flash";
        const bool apply = command == "apply";
        Readers sims;
        QStringList args{command};
        for (int i = 0; i < kReaders; ++i)
            sims.add(i == 0 ? Faults{} : slowReader(flash));
        REQUIRE_READERS(sims);
        RomFolder folder;
        const QByteArray body = patternedPayload(kBlocks * 262, 5, 9, 256);
        QTemporaryDir siteDir;
        // apply names each reader by its door: "door-1 (PORT)".
        const auto label = [apply, &sims](std::size_t i) {
            return apply ? QStringLiteral("door-%1 (%2)").arg(i).arg(path(*sims[i]))
                         : path(*sims[i]);
        };
        if (flash) {
            args << sims.paths() << folder.write(body + countField(kBlocks * 262 + 4));
        } else if (apply) {
            QByteArray toml = "[groups.g]\nsettings = \"g.json\"\n[doors]\n";
            for (std::size_t i = 0; i < sims.size(); ++i)
                toml += QStringLiteral("door-%1 = { port = \"%2\", group = \"g\" }\n")
                            .arg(i)
                            .arg(path(*sims[i]))
                            .toUtf8();
            QFile settings(siteDir.filePath("g.json"));
            QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(R"({"wiegand":58})") > 0);
            QFile site(siteDir.filePath("site.toml"));
            QVERIFY(site.open(QIODevice::WriteOnly) && site.write(toml) == toml.size());
            args << "--site" << site.fileName();
        } else {
            args << sims.paths() << "--wiegand"
                 << "58";
        }
        const auto stored = sims.front()->storedSettings();

        QProcess head;
        QProcess cli;
        cli.setProgram(cliPath());
        cli.setArguments(args);
        if (event == "pipe closed") {
            cli.setStandardOutputProcess(&head);
            head.start("head", {"-n", "1"});
            QVERIFY(head.waitForStarted());
        }
        cli.start();
        QVERIFY(cli.waitForStarted());
        QByteArray err;
        const auto collect = [&] {
            err += cli.readAllStandardError();
            return err;
        };
        if (event == "pipe closed") {
            // The first line reached `head`, which has gone: the pipe is closed for good.
            QVERIFY(head.waitForFinished(60000));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(allBegun(sims, flash), 60000);
            if (event == "hang-up") {
                sendSignal(cli, SIGHUP);
            } else {
                sendSignal(cli, SIGINT);
                const QString finishing =
                    flash   ? "finishing %1 uploads; Ctrl-C again stops them and leaves those "
                              "readers in their boot-loader\n"
                    : apply ? "finishing %1 doors; Ctrl-C again stops them half-way\n"
                            : "finishing %1 writes; Ctrl-C again stops them and leaves those "
                              "readers partly written and not stored\n";
                // The first reader may be done already.
                QTRY_VERIFY_WITH_TIMEOUT(
                    collect().contains(finishing.arg(kReaders).toUtf8()) ||
                        collect().contains(finishing.arg(kReaders - 1).toUtf8()),
                    60000);
                if (event == "two interrupts")
                    sendSignal(cli, SIGINT);
            }
        }
        QVERIFY(cli.waitForFinished(120000));
        collect();
        const QString said = QString::fromUtf8(err);
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);

        if (event != "two interrupts") {
            // Every reader finished whole, and the exit code says so.
            QVERIFY2(cli.exitCode() == 0, qPrintable(said));
            for (const auto& sim : sims) {
                if (flash)
                    QCOMPARE(toBytes(sim->bootImage()), body);
                else
                    QCOMPARE(sim->storedSettings().at("ZWGD"), std::string("58"));
            }
            if (event != "pipe closed") {
                const QByteArray out = cli.readAllStandardOutput();
                for (std::size_t i = 0; i < sims.size(); ++i)
                    QVERIFY2(out.contains(label(i).toUtf8() + ": "), out.constData());
            }
            return;
        }
        // Stopped at once: the slow readers are left mid-way, and their lines say how.
        QVERIFY2(cli.exitCode() == 1, qPrintable(said));
        const QRegularExpression stoppedLine(
            flash ? "stopped \\(interrupted\\) at block (\\d+) of 8; the reader waits in its "
                    "boot-loader for a new "
                    "upload\n"
                  : "stopped \\(interrupted\\) at Z[A-Z]{3}; the reader holds (settings partly "
                    "written and not "
                    "stored|every new setting, not stored)\n");
        for (std::size_t i = 1; i < sims.size(); ++i) {
            const QString prefix = QRegularExpression::escape(label(i) + ": ");
            QVERIFY2(QRegularExpression(prefix + stoppedLine.pattern()).match(said).hasMatch(),
                     qPrintable(said));
            if (flash) {
                QVERIFY(sims[i]->inBootLoader());
                QVERIFY(sims[i]->blocksReceived() < kBlocks);
            } else {
                QCOMPARE(sims[i]->storedSettings(), stored);
            }
        }
    }
};

QTEST_GUILESS_MAIN(CliSignalsTest)
#include "signals_test.moc"
