// vantrel-cli apply in batches against simulated readers: a door that fails in a batch
// stops the rollout before the next one once the bound on failures is passed, the doors
// left untouched receive nothing, are named, and have their own JSON lines; the site's
// [apply] table gives the defaults and the options win over it; a Ctrl-C during a batch
// starts no further batch. The dry run shows the batches and tells automation by its exit
// code and JSON whether changes are pending.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "common/test_files.h"
#include "reader_sim.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <set>

using readersim::Faults;
using vantrel::testing::CliRun;
using vantrel::testing::Readers;
using vantrel::testing::report;
using vantrel::testing::runCli;
using vantrel::testing::writeFile;

using DoorSet = std::set<int>;
Q_DECLARE_METATYPE(DoorSet)

namespace {

// Doors d1..dN of the group "lobby" (Wiegand 34) in the site file's order, each reader
// holding 26 unless it already matches. A failing door's reader keeps 37 whatever it is
// told, so its verify fails; an unreadable door is on a port that is not there.
struct DoorFleetPlan
{
    int doors = 0;
    DoorSet failing;
    DoorSet matching;
    bool unreadableDoor = false;
    QString applyTable; // the site's [apply], if any
    Faults slow;        // every reader's
};

class DoorFleet
{
public:
    explicit DoorFleet(const DoorFleetPlan& plan)
    {
        QByteArray doors;
        for (int i = 0; i < plan.doors; ++i) {
            Faults faults = plan.slow;
            if (plan.failing.contains(i))
                faults.storeInstead = {{"ZWGD", "37"}};
            readersim::ReaderSim& sim = sims_.add(faults);
            if (!sims_.ok())
                return;
            if (plan.matching.contains(i)) {
                auto settings = sim.settings();
                settings["ZWGD"] = "34";
                sim.setSettings(settings);
            }
            doors += QStringLiteral("d%1 = { port = \"%2\", group = \"lobby\" }\n")
                         .arg(i + 1)
                         .arg(Readers::path(sim))
                         .toUtf8();
        }
        if (plan.unreadableDoor)
            doors += QStringLiteral("gone = { port = \"%1\", group = \"lobby\" }\n")
                         .arg(dir_.filePath("no-such-tty"))
                         .toUtf8();
        writeFile(dir_.filePath("lobby.json"), R"({"wiegand":34})");
        writeFile(site(), QStringLiteral("record = \"%1\"\n%2\n[groups.lobby]\nsettings = "
                                         "\"lobby.json\"\n[doors]\n")
                                  .arg(record(), plan.applyTable)
                                  .toUtf8() +
                              doors);
    }
    const Readers& readers() const { return sims_; }
    QString site() const { return dir_.filePath("site.toml"); }
    QString record() const { return dir_.filePath("site.jsonl"); }
    // The doors whose readers received anything.
    DoorSet touched() const
    {
        DoorSet doors;
        for (std::size_t i = 0; i < sims_.size(); ++i)
            if (!sims_[i]->commands().empty())
                doors.insert(int(i));
        return doors;
    }
    // The record's lines in order, "door:phase".
    QStringList recordLines() const
    {
        QFile file(record());
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().trimmed().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                lines << o.value("door").toString() + ":" + o.value("phase").toString();
            }
        return lines;
    }

private:
    QTemporaryDir dir_;
    Readers sims_;
};

DoorSet firstDoors(int n)
{
    DoorSet doors;
    for (int i = 0; i < n; ++i)
        doors.insert(i);
    return doors;
}

// Every JSON line of a run, the summary last.
QList<QJsonObject> jsonLines(const CliRun& run)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : run.out.trimmed().split('\n'))
        lines << QJsonDocument::fromJson(line).object();
    return lines;
}

// "doors=5 matching=0 changed=1 failed=1 untouched=3 batches=2", would_change when given.
QString summaryText(const QJsonObject& line)
{
    const QJsonObject s = line.value("summary").toObject();
    QStringList parts;
    for (const char* key :
         {"doors", "matching", "would_change", "changed", "failed", "untouched", "batches"})
        if (s.contains(key))
            parts << QStringLiteral("%1=%2").arg(key).arg(s.value(key).toInt());
    return line.value("command").toString() + ": " + parts.join(' ');
}

} // namespace

class CliApplyBatchesTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row: the doors, which fail, the site's [apply] and the options; what the run
    // says when it stops, which doors its readers were reached, and its summary.
    void rolloutStopsPastItsBound_data()
    {
        QTest::addColumn<int>("doors");
        QTest::addColumn<DoorSet>("failing");
        QTest::addColumn<QString>("applyTable");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("stop"); // the stop's line on stderr, empty: none
        QTest::addColumn<int>("reached");  // the first doors whose readers were reached
        QTest::addColumn<QString>("summary");
        QTest::newRow("every door well")
            << 4 << DoorSet{} << "" << QStringList{"--batch", "1,10%,100%"} << "" << 4
            << "apply: doors=4 matching=0 changed=4 failed=0 untouched=0 batches=3";
        QTest::newRow("a failing canary stops the rest")
            << 5 << DoorSet{0} << "" << QStringList{"--batch", "1,2,100%"}
            << "stopped before batch 2: 1 door failed, more than --max-failures allows (0); "
               "4 doors left untouched: d2, d3, d4, d5"
            << 1 << "apply: doors=5 matching=0 changed=0 failed=1 untouched=4 batches=1";
        QTest::newRow("a count of failures allowed")
            << 6 << DoorSet{0, 2} << "" << QStringList{"--batch", "1,2", "--max-failures", "1"}
            << "stopped before batch 3: 2 doors failed, more than --max-failures allows (1); "
               "3 doors left untouched: d4, d5, d6"
            << 3 << "apply: doors=6 matching=0 changed=1 failed=2 untouched=3 batches=2";
        QTest::newRow("a share of failures passed")
            << 6 << DoorSet{1} << "" << QStringList{"--batch", "2", "--max-failures", "40%"}
            << "stopped before batch 2: 1 door failed, more than --max-failures allows (40%); "
               "4 doors left untouched: d3, d4, d5, d6"
            << 2 << "apply: doors=6 matching=0 changed=1 failed=1 untouched=4 batches=1";
        QTest::newRow("a share of failures within")
            << 6 << DoorSet{1} << "" << QStringList{"--batch", "2", "--max-failures", "50%"} << ""
            << 6 << "apply: doors=6 matching=0 changed=5 failed=1 untouched=0 batches=3";
        QTest::newRow("the site's batches and bound")
            << 4 << DoorSet{0} << "[apply]\nbatch = \"1,100%\"\nmax_failures = 0\n"
            << QStringList{}
            << "stopped before batch 2: 1 door failed, more than the site's max_failures "
               "allows (0); 3 doors left untouched: d2, d3, d4"
            << 1 << "apply: doors=4 matching=0 changed=0 failed=1 untouched=3 batches=1";
        QTest::newRow("--max-failures wins over the site's")
            << 4 << DoorSet{0} << "[apply]\nbatch = \"1,100%\"\nmax_failures = 0\n"
            << QStringList{"--max-failures", "1"} << "" << 4
            << "apply: doors=4 matching=0 changed=3 failed=1 untouched=0 batches=2";
        QTest::newRow("--batch wins over the site's")
            << 4 << DoorSet{0} << "[apply]\nbatch = \"1,100%\"\n"
            << QStringList{"--batch", "100%"} << "" << 4
            << "apply: doors=4 matching=0 changed=3 failed=1 untouched=0 batches=1";
        QTest::newRow("no batches, no stop")
            << 3 << DoorSet{0} << "" << QStringList{} << "" << 3
            << "apply: doors=3 matching=0 changed=2 failed=1 untouched=0 batches=1";
    }
    void rolloutStopsPastItsBound()
    {
        QFETCH(int, doors);
        QFETCH(DoorSet, failing);
        QFETCH(QString, applyTable);
        QFETCH(QStringList, options);
        QFETCH(QString, stop);
        QFETCH(int, reached);
        QFETCH(QString, summary);
        DoorFleet fleet({doors, failing, {}, false, applyTable, {}});
        REQUIRE_READERS(fleet.readers());
        const CliRun run = runCli(QStringList{"apply", "--site", fleet.site(), "--json"} + options);
        QVERIFY2(run.exitCode == (failing.empty() ? 0 : 1), qPrintable(report(run)));
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(stop.isEmpty() ? !err.contains("stopped before") : err.contains(stop + "\n"),
                 qPrintable(report(run)));
        QCOMPARE(fleet.touched(), firstDoors(reached));

        const QList<QJsonObject> lines = jsonLines(run);
        QCOMPARE(lines.size(), doors + 1);
        QCOMPARE(summaryText(lines.last()), summary);
        // An untouched door has its line, after the doors that were reached.
        for (int i = reached; i < doors; ++i) {
            const QJsonObject& line = lines[i];
            QCOMPARE(line.value("door").toString(), QStringLiteral("d%1").arg(i + 1));
            QCOMPARE(line.value("ok").toBool(true), false);
            QCOMPARE(line.value("untouched").toBool(), true);
        }
        // Nothing of an untouched door in the record; a batch's lines are all on the disk
        // before a door of the next one is reached.
        const QStringList record = fleet.recordLines();
        for (int i = reached; i < doors; ++i)
            QVERIFY(!record.join(' ').contains(QStringLiteral("d%1:").arg(i + 1)));
        if (!options.contains("1,10%,100%"))
            return;
        QCOMPARE(record.indexOf("d1:outcome") + 1, record.indexOf("d2:intent"));
        QVERIFY(record.indexOf("d2:outcome") < record.indexOf("d3:intent"));
    }

    // What refuses the batches or the bound, before any door is reached.
    void refusedRollout_data()
    {
        QTest::addColumn<QString>("applyTable");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error"); // the end of stderr's first line
        QTest::newRow("a batch of no door")
            << "" << QStringList{"--batch", "1,0"} << "--batch 1,0: 0 is no batch size";
        QTest::newRow("a word for a batch")
            << "" << QStringList{"--batch", "canary"}
            << "--batch canary: \"canary\" is neither a number of doors nor a percentage "
               "(such as 1,10%,100%)";
        QTest::newRow("a bound over every door")
            << "" << QStringList{"--max-failures", "150%"}
            << "--max-failures 150%: 150% is more than every door";
        QTest::newRow("the site's batch of no door") << "[apply]\nbatch = \"1,0\"\n"
                                                     << QStringList{}
                                                     << "site.toml:3:9: batch: 0 is no "
                                                        "batch size";
        QTest::newRow("the site's bound over every door")
            << "[apply]\nmax_failures = \"101%\"\n"
            << QStringList{} << "site.toml:3:16: max_failures: 101% is more than every door";
        QTest::newRow("an unknown member of [apply]")
            << "[apply]\nbatches = \"1\"\n"
            << QStringList{}
            << "site.toml:3:1: unknown member \"batches\" in \"apply\" (did you mean \"batch\"?)";
    }
    void refusedRollout()
    {
        QFETCH(QString, applyTable);
        QFETCH(QStringList, options);
        QFETCH(QString, error);
        DoorFleet fleet({1, {}, {}, false, applyTable, {}});
        REQUIRE_READERS(fleet.readers());
        const CliRun run = runCli(QStringList{"apply", "--site", fleet.site()} + options);
        QVERIFY2(run.exitCode == 2, qPrintable(report(run)));
        const QString first = QString::fromUtf8(run.err).section('\n', 0, 0);
        QVERIFY2(first.endsWith(error), qPrintable(report(run)));
        QVERIFY(fleet.touched().empty());
    }

    // A Ctrl-C while the second batch runs lets it finish and starts no third.
    void interruptStartsNoFurtherBatch()
    {
        Faults slow;
        slow.replyDelay = std::chrono::milliseconds{500};
        DoorFleet fleet({3, {}, {}, false, {}, slow});
        REQUIRE_READERS(fleet.readers());
        QProcess cli;
        vantrel::testing::startCli(cli, {"apply", "--site", fleet.site(), "--batch", "1"});
        QVERIFY(cli.waitForStarted());
        // The second door has begun once its set command is in.
        QTRY_VERIFY_WITH_TIMEOUT(fleet.readers()[1]->commands().size() >= 2, 60000);
        ::kill(pid_t(cli.processId()), SIGINT);
        const CliRun run = vantrel::testing::finishRun(cli, vantrel::testing::kCliFinishMs);
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QVERIFY2(run.err.contains("stopped before batch 3: interrupted; 1 door left untouched: "
                                  "d3\n"),
                 qPrintable(report(run)));
        QVERIFY2(run.out.endsWith("2 doors brought to the site, 0 already matching, 0 failed, 1 "
                                  "left untouched\n"),
                 qPrintable(report(run)));
        QCOMPARE(fleet.readers()[1]->storedSettings().at("ZWGD"), std::string("34"));
        QCOMPARE(fleet.touched(), firstDoors(2));
    }

    // The dry run's exit code and JSON: each door read is "ok", with "would_change"; a door
    // not read fails and wins over changes pending. The batches come after the plan.
    void dryRunForAutomation_data()
    {
        QTest::addColumn<int>("doors");
        QTest::addColumn<DoorSet>("matching");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("batches"); // the plan's last lines, empty: none
        QTest::newRow("nothing to do")
            << 2 << DoorSet{0, 1} << false << QStringList{} << 0
            << "apply: doors=2 matching=2 would_change=0 changed=0 failed=0 untouched=0 batches=1"
            << "";
        QTest::newRow("changes pending")
            << 3 << DoorSet{0} << false << QStringList{} << 3
            << "apply: doors=3 matching=1 would_change=2 changed=0 failed=0 untouched=0 batches=1"
            << "";
        QTest::newRow("a door unreadable")
            << 1 << DoorSet{0} << true << QStringList{} << 1
            << "apply: doors=2 matching=1 would_change=0 changed=0 failed=1 untouched=0 batches=1"
            << "";
        QTest::newRow("a door unreadable wins over changes pending")
            << 1 << DoorSet{} << true << QStringList{} << 1
            << "apply: doors=2 matching=0 would_change=1 changed=0 failed=1 untouched=0 batches=1"
            << "";
        QTest::newRow("the batches apply would run")
            << 4 << DoorSet{} << false << QStringList{"--batch", "1,50%"} << 3
            << "apply: doors=4 matching=0 would_change=4 changed=0 failed=0 untouched=0 batches=3"
            << "batch 1 (1 door): d1\nbatch 2 (2 doors): d2, d3\nbatch 3 (1 door): d4\n";
        QTest::newRow("batches in the site's order, not the order named")
            << 3 << DoorSet{} << false << QStringList{"d3", "d1", "d2", "--batch", "1"} << 3
            << "apply: doors=3 matching=0 would_change=3 changed=0 failed=0 untouched=0 batches=3"
            << "batch 1 (1 door): d1\nbatch 2 (1 door): d2\nbatch 3 (1 door): d3\n";
    }
    void dryRunForAutomation()
    {
        QFETCH(int, doors);
        QFETCH(DoorSet, matching);
        QFETCH(bool, unreadable);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, summary);
        QFETCH(QString, batches);
        DoorFleet fleet({doors, {}, matching, unreadable, {}, {}});
        REQUIRE_READERS(fleet.readers());
        const QStringList dryRun =
            QStringList{"apply", "--site", fleet.site(), "--dry-run"} + options;
        const CliRun run = runCli(dryRun + QStringList{"--json"});
        QVERIFY2(run.exitCode == exitCode, qPrintable(report(run)));
        const QList<QJsonObject> lines = jsonLines(run);
        QCOMPARE(lines.size(), doors + (unreadable ? 1 : 0) + 1);
        QCOMPARE(summaryText(lines.last()), summary);
        for (const QJsonObject& line : lines.mid(0, lines.size() - 1)) {
            const QString door = line.value("door").toString();
            if (door == "gone") {
                QCOMPARE(line.value("ok").toBool(true), false);
                QVERIFY(!line.contains("would_change"));
                continue;
            }
            const bool matches = matching.contains(door.mid(1).toInt() - 1);
            QCOMPARE(line.value("ok").toBool(), true);
            QCOMPARE(line.value("would_change").toBool(matches), !matches);
            QCOMPARE(line.value("result").toString().startsWith("would get "), !matches);
        }
        // The same run for people: the batches after the plan, and the same exit code.
        const CliRun plain = runCli(dryRun);
        QCOMPARE(plain.exitCode, exitCode);
        QVERIFY2(batches.isEmpty() ? !plain.out.contains("batch 1")
                                   : plain.out.endsWith(batches.toUtf8()),
                 qPrintable(report(plain)));
        for (const auto& sim : fleet.readers())
            for (const std::string& command : sim->commands())
                QCOMPARE(command, std::string("ZGET\r"));
    }
};

QTEST_GUILESS_MAIN(CliApplyBatchesTest)
#include "apply_batches_test.moc"
