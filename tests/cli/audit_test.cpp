// vantrel-cli audit against simulated readers: readers grouped by how they differ from the
// file, with the card line a differing format gives; nothing is written to any reader.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "reader_sim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::Readers;
using vantrel::testing::report;
using vantrel::testing::runCli;

namespace {

// The golden file: the Mifare format and the Wiegand type; everything else is the reader's own.
const char kGolden[] =
    R"({"formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","%08X","",""],"wiegand":26})";

QString path(const ReaderSim& sim)
{
    return QString::fromStdString(sim.portPath());
}

} // namespace

// Starts simulated readers, gives them settings, writes the golden file to a temporary directory
// and runs the real program on their port paths. One test checks how readers are grouped and
// described in both output forms, the other what is said of a reader that does not answer. The
// simulators record the bytes they receive, which is how the tests know that an audit only reads.
class CliAuditTest : public QObject
{
    Q_OBJECT
private slots:
    void groupsReadersByTheirDifferences_data()
    {
        QTest::addColumn<bool>("json");
        // Both rows expect the same grouped text; with --json it moves to stderr and leaves stdout
        // to the JSON lines.
        QTest::newRow("lines for people") << false;
        QTest::newRow("json lines") << true;
    }
    void groupsReadersByTheirDifferences()
    {
        QFETCH(bool, json);
        Readers sims;
        // The maps given to these readers leave out ZFMT, yet three of them must match the file,
        // so the first format in kGolden has to equal the one a fresh simulator holds.
        for (int i = 0; i < 6; ++i)
            sims.add();
        REQUIRE_READERS(sims);
        // 0, 2, 5 match; 1 and 3 hold another Mifare format; 4 another Wiegand type and
        // another Mifare argument list... which the file does not give, so only Wiegand counts.
        for (int i : {0, 2, 5})
            sims[std::size_t(i)]->setSettings({{"ZVER", "VR 1"}, {"ZFMM", "%08X"}, {"ZWGD", "26"}});
        for (int i : {1, 3})
            sims[std::size_t(i)]->setSettings(
                {{"ZVER", "VR 1"}, {"ZFMM", "M:%08X\\r\\n"}, {"ZARM", "i3210"}, {"ZWGD", "26"}});
        sims[4]->setSettings({{"ZVER", "VR 1"}, {"ZFMM", "%08X"}, {"ZARM", "b0"}, {"ZWGD", "34"}});
        QTemporaryDir dir;
        QFile golden(dir.filePath("golden.json"));
        QVERIFY(golden.open(QIODevice::WriteOnly) && golden.write(kGolden) > 0);
        // Closing flushes QFile's buffer; without it the program could find an empty file.
        golden.close();

        QStringList args{"audit"};
        for (const auto& sim : sims)
            args << path(*sim);
        // Sixteen hex digits give the eight test bytes from which the card lines are made.
        args << "--settings" << golden.fileName() << "--data"
             << "0102030405060708";
        if (json)
            args << "--json";
        const CliRun run = runCli(args);
        // Every reader could be read here, so the exit code 1 comes from the differences alone.
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        const QString people = QString::fromUtf8(json ? run.err : run.out);
        // Groups come as matching readers first, then each kind of difference, with ports in the
        // order they were named. The file gives no Mifare arguments, so the line "on file" uses
        // the reader's own i3210 as well: both formats print 0x01020304, and only the "M:" and the
        // line end differ.
        const QString expected =
            "3 readers match: " + path(*sims[0]) + ", " + path(*sims[2]) + ", " + path(*sims[5]) +
            "\n" + "2 readers differ in format Mifare: \"M:%08X\\r\\n\" here, \"%08X\" on file: " +
            path(*sims[1]) + ", " + path(*sims[3]) + "\n" +
            // Argument list i3210 with the test bytes 01..08: 0x01020304.
            "    Mifare card line: \"M:01020304\\r\\n\" here, \"01020304\" on file\n" +
            "1 reader differs in Wiegand type: 34 here, 26 on file: " + path(*sims[4]) + "\n";
        QCOMPARE(people, expected);
        for (const auto& sim : sims)
            QCOMPARE(QByteArray::fromStdString(sim->receivedBytes()), QByteArray("ZGET\r"));
        if (!json)
            return;
        // trimmed() drops the last newline, which would otherwise add an empty seventh item to the
        // split.
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 6);
        for (const QByteArray& line : lines) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // Each line is matched to its simulator by port, so the test does not depend on the
            // order of the lines. An unknown port gives sims.end(), hence index 6, which the next
            // check catches.
            const int i = int(std::find_if(sims.begin(), sims.end(),
                                           [&](const auto& s) {
                                               return path(*s) == o.value("port").toString();
                                           }) -
                              sims.begin());
            QVERIFY(i < 6);
            QCOMPARE(o.value("ok").toBool(), i == 0 || i == 2 || i == 5);
            QCOMPARE(o.value("version").toString(), QString("VR 1"));
            // A SHA-256 digest is 32 bytes, so 64 hex digits.
            QCOMPARE(o.value("settings_sha256").toString().size(), 64);
            const QJsonArray differences = o.value("differences").toArray();
            // Reader 3 has the same settings as reader 1, so one of them is looked at closely.
            // "held" keeps the typed escapes, backslash and letter, while "held_card_line" has
            // real CR and LF characters.
            if (i == 1) {
                QCOMPARE(differences.size(), 1);
                const QJsonObject d = differences.at(0).toObject();
                QCOMPARE(d.value("key").toString(), QString("ZFMM"));
                QCOMPARE(d.value("held").toString(), QString("M:%08X\\r\\n"));
                QCOMPARE(d.value("wanted").toString(), QString("%08X"));
                QCOMPARE(d.value("held_card_line").toString(), QString("M:01020304\r\n"));
                QCOMPARE(d.value("wanted_card_line").toString(), QString("01020304"));
            }
            // toInt() gives 0 for a JSON string, so this also requires the Wiegand type to be
            // written as a number.
            if (i == 4)
                QCOMPARE(differences.at(0).toObject().value("wanted").toInt(), 26);
        }
    }

    void unreadableReaderIsAFailure()
    {
        readersim::Faults silent;
        silent.silentKeys = {"ZGET"};
        ReaderSim good;
        ReaderSim mute(silent);
        std::string error;
        // A simulator that cannot start says nothing about the program, so the test is skipped
        // with the reason. If good fails, mute is not started and the error text stays that of the
        // first.
        if (!good.start(&error) || !mute.start(&error))
            QSKIP(error.c_str());
        good.setSettings({{"ZFMM", "%08X"}, {"ZWGD", "26"}});
        QTemporaryDir dir;
        QFile golden(dir.filePath("golden.json"));
        QVERIFY(golden.open(QIODevice::WriteOnly) && golden.write(kGolden) > 0);
        golden.close();
        // The silent reader makes this run wait out the 5000 ms named in the message. It gets a
        // group of its own on stdout, and the reader beside it is still compared.
        const CliRun run =
            runCli({"audit", path(good), path(mute), "--settings", golden.fileName()});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.out), "1 reader matches: " + path(good) +
                                                 "\n1 reader could not be read: " + path(mute) +
                                                 " (ZGET: no reply within 5000 ms)\n");
    }
};

QTEST_GUILESS_MAIN(CliAuditTest)
#include "audit_test.moc"
