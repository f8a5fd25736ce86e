// An apply killed (SIGKILL) at some moment of its work over many doors: whatever each
// reader received, the record holds at least the intent of every door whose reader got a
// set command, and every line of it is a whole record line.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "core/record_reading.h"
#include "reader_sim.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using readersim::Faults;
using vantrel::testing::Readers;
using vantrel::testing::startCli;

namespace {

constexpr int kDoors = 50;
constexpr int kWaitMs = 60000;

// Readers given set commands so far.
int readersChanged(const Readers& readers)
{
    int changed = 0;
    for (const auto& sim : readers)
        for (const std::string& command : sim->commands())
            if (command != "ZGET\r") {
                ++changed;
                break;
            }
    return changed;
}

} // namespace

class CliApplyKilledTest : public QObject
{
    Q_OBJECT
private slots:
    void everyChangedReaderHasItsIntent_data()
    {
        QTest::addColumn<int>("changedBeforeKill"); // readers given a set command by then
        QTest::newRow("the first reader written") << 1;
        QTest::newRow("a few") << 7;
        QTest::newRow("half") << kDoors / 2;
        QTest::newRow("nearly all") << kDoors - 2;
    }
    void everyChangedReaderHasItsIntent()
    {
        QFETCH(int, changedBeforeKill);
        QTemporaryDir dir;
        Readers readers;
        // Slow replies, so that the doors are written over a while and the kill falls
        // amid their set commands.
        Faults slow;
        slow.replyDelay = std::chrono::milliseconds{40};
        for (int i = 0; i < kDoors; ++i)
            readers.add(slow);
        REQUIRE_READERS(readers);
        QFile settings(dir.filePath("lobby.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"wiegand":34,"no_card":"no card"})");
        settings.close();
        const QString record = dir.filePath("site.jsonl");
        QString site = QStringLiteral("record = \"%1\"\n[groups.lobby]\nsettings = "
                                      "\"lobby.json\"\n[doors]\n")
                           .arg(record);
        for (int i = 0; i < kDoors; ++i)
            site += QStringLiteral("door-%1 = { port = \"%2\", group = \"lobby\" }\n")
                        .arg(i)
                        .arg(Readers::path(*readers[std::size_t(i)]));
        QFile siteFile(dir.filePath("site.toml"));
        QVERIFY(siteFile.open(QIODevice::WriteOnly));
        siteFile.write(site.toUtf8());
        siteFile.close();

        QProcess apply;
        startCli(apply, {"apply", "--site", siteFile.fileName()});
        QVERIFY(apply.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readersChanged(readers) >= changedBeforeKill ||
                                     apply.state() == QProcess::NotRunning,
                                 kWaitMs);
        // The door just written has its store and read-back still to come.
        QCOMPARE(apply.state(), QProcess::Running);
        apply.kill();
        apply.waitForFinished();

        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSet<QString> recorded;
        int number = 0;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            ++number;
            if (line.isEmpty())
                continue;
            const auto read = vantrel::ReadRecordLine(line.toStdString());
            // The kernel may stop a write that spans two pages of the file between them when
            // the process is killed: only the last line can be cut so, without its newline
            // (the next writer ends it first), and its door is sent nothing before its line
            // is whole on the disk, which the check below holds it to.
            if (number == int(lines.size()) && !std::holds_alternative<vantrel::RecordLine>(read))
                continue;
            QVERIFY2(std::holds_alternative<vantrel::RecordLine>(read),
                     qPrintable(QStringLiteral("line %1: %2").arg(number).arg(line)));
            recorded << QString::fromStdString(std::get<vantrel::RecordLine>(read).door);
        }
        for (int i = 0; i < kDoors; ++i) {
            const auto& commands = readers[std::size_t(i)]->commands();
            const bool changed = std::any_of(commands.begin(), commands.end(),
                                             [](const std::string& c) { return c != "ZGET\r"; });
            QVERIFY2(!changed || recorded.contains(QStringLiteral("door-%1").arg(i)),
                     qPrintable(QStringLiteral("door-%1 was written and has no line").arg(i)));
        }
    }
};

QTEST_GUILESS_MAIN(CliApplyKilledTest)
#include "apply_killed_test.moc"
