// --json and --report on the commands that talk to readers: stdout holds only JSON Lines
// (one object per port), the lines for people move to stderr, and the report is appended
// to, one line per reader, never truncated; a report that cannot be opened stops the
// command before any port is touched.
#include "cli/support/cli_process.h"
#include "common/rom_builder.h"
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
using vantrel::testing::countField;
using vantrel::testing::patternedPayload;
using vantrel::testing::report;
using vantrel::testing::RomFolder;
using vantrel::testing::runCli;

namespace {

QString path(const ReaderSim& sim)
{
    return QString::fromStdString(sim.portPath());
}

// Stops the whole test program when the fixture cannot be written in full, since a short settings
// or report file would make the later checks fail for the wrong reason. An older file of that name
// is replaced.
QString fileIn(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QString p = dir.filePath(name);
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the fixture file");
    return p;
}

// One line that does not parse empties the whole list, so the size checks of the callers also
// prove that nothing but JSON was printed: two good objects with one line of prose between them
// count as 0, not 2.
QList<QJsonObject> objects(const QByteArray& text)
{
    QList<QJsonObject> list;
    for (const QByteArray& line : text.split('\n')) {
        // Output that ends in a newline splits into one empty piece more than it has lines.
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError)
            return {};
        list << doc.object();
    }
    return list;
}

// A file that cannot be opened reads as empty, which the callers then see as zero report lines.
QByteArray fileBytes(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Wiegand 34 differs from the 26 that a fresh simulator reports in the read row. In the raw string
// each doubled backslash is a JSON escape, so the format holds a backslash and a letter, not a
// real CR or LF.
const char kSettings[] = R"({"formats":["%02X\\r\\n","","","",""],"wiegand":34})";

} // namespace

class CliMachineOutputTest : public QObject
{
    Q_OBJECT
private slots:
    // Each command with --json and --report: one JSON object per port on stdout, one report
    // line per port appended behind what the file held (a line cut short included).
    void jsonLinesAndReport_data()
    {
        // The row names tell more than the value: --verify is added for write, and --report is
        // left out for read.
        QTest::addColumn<QString>("command");
        QTest::newRow("write --verify") << "write";
        QTest::newRow("flash") << "flash";
        QTest::newRow("read of two ports") << "read";
    }
    void jsonLinesAndReport()
    {
        QFETCH(QString, command);
        ReaderSim a;
        // One set of faults serves both failing rows: write --verify finds "%d" where it sent
        // another ZFMT, and flash gets no acknowledgement for its second block. Reading is not
        // disturbed, so both ports succeed in the read row.
        readersim::Faults bad;
        bad.storeInstead["ZFMT"] = "%d";
        bad.missingBlockAck = 1;
        ReaderSim b(bad);
        std::string error;
        if (!a.start(&error) || !b.start(&error))
            QSKIP(error.c_str());
        QTemporaryDir dir;
        // The file ends in the middle of a line, without a newline. The command has to end that
        // line before it adds its own, or its first object would be glued to the torn text.
        const QString reportFile = fileIn(dir, "site.report", "{\"earlier\":1}\n{\"cut");
        QStringList args{command, path(a), path(b), "--json"};
        if (command == "write")
            args << "--settings" << fileIn(dir, "s.json", kSettings) << "--verify";
        RomFolder roms;
        if (command == "flash") {
            // The payload is 3 * 262 = 786 bytes, which the output below counts as three blocks;
            // the count field is made from 786 + 4 = 790.
            args << roms.write(patternedPayload(3 * 262, 3, 1, 256) + countField(3 * 262 + 4));
        }
        if (command != "read")
            args << "--report" << reportFile;
        const CliRun run = runCli(args);
        // One failed port is enough for exit code 1, although the other one succeeded.
        QVERIFY2(run.exitCode == (command == "read" ? 0 : 1), qPrintable(report(run)));
        const QList<QJsonObject> lines = objects(run.out);
        QVERIFY2(lines.size() == 2, qPrintable(report(run)));
        for (const QJsonObject& o : lines) {
            // Lines are matched by port, not by position, so the test does not depend on which
            // reader finishes first.
            const bool first = o.value("port").toString() == path(a);
            QVERIFY(first || o.value("port").toString() == path(b));
            QCOMPARE(o.value("ok").toBool(), first || command == "read");
            QVERIFY(!o.value("result").toString().isEmpty());
            QVERIFY(o.value("duration_ms").toInteger() >= 0);
            if (command == "flash") {
                QCOMPARE(o.value("blocks").toInt(), 3);
                // The good reader gets through all 3 blocks; the faulty one stops at block 2, the
                // one it never acknowledges.
                QCOMPARE(o.value("block").toInt(), first ? 3 : 2);
            } else {
                QCOMPARE(o.value("version").toString(), QString("VR-SIM 1.0"));
                // A SHA-256 digest written in hex takes 64 digits.
                QCOMPARE(o.value("settings_sha256").toString().size(), 64);
            }
            if (command == "write" && !first)
                QCOMPARE(o.value("differences").toArray().at(0).toObject().value("key").toString(),
                         QString("ZFMT"));
            if (command == "read")
                QCOMPARE(o.value("settings").toObject().value("wiegand").toInt(), 26);
        }
        if (command == "read")
            return;
        // The lines for people went to stderr.
        QVERIFY2(run.err.contains(path(a).toUtf8() + ": "), qPrintable(report(run)));
        const QByteArray written = fileBytes(reportFile);
        // The old bytes are still there in front, and the torn line has gained just the newline
        // that ends it.
        QVERIFY(written.startsWith("{\"earlier\":1}\n{\"cut\n"));
        // The 4 skips "cut\n" itself. Parsing has to start behind it, because the torn line is no
        // JSON and would make objects() return an empty list.
        const QList<QJsonObject> reported = objects(written.mid(written.indexOf("cut\n") + 4));
        QCOMPARE(reported.size(), 2);
        for (const QJsonObject& o : reported) {
            QCOMPARE(o.value("command").toString(), command);
            QVERIFY(o.contains("time") && o.contains("port") && o.contains("ok") &&
                    o.contains("result"));
        }
    }

    // A write that fails after the reader was read still says which firmware it runs.
    void failedWriteKeepsTheVersion()
    {
        // The reader answers the version query but not ZNOC, so the run fails at a point where the
        // version is already known.
        readersim::Faults silentAtNoCard;
        silentAtNoCard.silentKeys = {"ZNOC"};
        ReaderSim sim(silentAtNoCard);
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        const CliRun run = runCli({"write", path(sim), "--no-card", "Nothing\\r\\n", "--json"});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        const QList<QJsonObject> lines = objects(run.out);
        QVERIFY2(lines.size() == 1, qPrintable(report(run)));
        QCOMPARE(lines[0].value("ok").toBool(), false);
        QVERIFY2(lines[0].value("result").toString().startsWith("ZNOC: "), qPrintable(report(run)));
        QCOMPARE(lines[0].value("version").toString(), QString("VR-SIM 1.0"));
    }

    // settings_sha256 describes what the reader holds at the end: read back with --verify
    // (equal to what read gives for the same reader, even when it stored other values than
    // it was sent), left out without it.
    void digestDescribesWhatTheReaderHolds_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::newRow("write --verify") << true;
        QTest::newRow("write") << false;
    }
    void digestDescribesWhatTheReaderHolds()
    {
        QFETCH(bool, verify);
        // The reader keeps "%d" whatever format it is sent, so a digest of the sent settings and
        // one of the held settings would differ; only the second may appear in the output.
        readersim::Faults forgetful;
        forgetful.storeInstead["ZFMT"] = "%d";
        ReaderSim sim(forgetful);
        ReaderSim other;
        std::string error;
        if (!sim.start(&error) || !other.start(&error))
            QSKIP(error.c_str());
        QTemporaryDir dir;
        const QString reportFile = dir.filePath("site.report");
        QStringList args{
            "write",    path(sim), "--json", "--settings", fileIn(dir, "s.json", kSettings),
            "--report", reportFile};
        if (verify)
            args << "--verify";
        const CliRun written = runCli(args);
        // The same faulty reader gives exit code 0 without --verify, because nothing is read back
        // that could show the difference.
        QVERIFY2(written.exitCode == (verify ? 1 : 0), qPrintable(report(written)));
        const QList<QJsonObject> lines = objects(written.out);
        const QList<QJsonObject> reported = objects(fileBytes(reportFile));
        QVERIFY2(lines.size() == 1 && reported.size() == 1, qPrintable(report(written)));
        if (!verify) {
            QVERIFY2(!lines[0].contains("settings_sha256"), qPrintable(report(written)));
            QVERIFY(!reported[0].contains("settings_sha256"));
            return;
        }
        const CliRun read = runCli({"read", path(sim), path(other), "--json"});
        QVERIFY2(read.exitCode == 0, qPrintable(report(read)));
        // Stays empty when no line carries the port of this reader; the size check below then
        // fails, so two missing digests cannot pass as equal.
        QString held;
        for (const QJsonObject& o : objects(read.out))
            if (o.value("port").toString() == path(sim))
                held = o.value("settings_sha256").toString();
        QCOMPARE(held.size(), 64);
        QCOMPARE(lines[0].value("settings_sha256").toString(), held);
        QCOMPARE(reported[0].value("settings_sha256").toString(), held);
    }

    // The rows differ in what they need besides the report: flash takes a ROM file, write and
    // audit take settings. Those inputs exist, so the report is the one thing that cannot be
    // opened.
    void unopenableReportTouchesNoPort_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("write") << "write";
        QTest::newRow("flash") << "flash";
        QTest::newRow("audit") << "audit";
    }
    void unopenableReportTouchesNoPort()
    {
        QFETCH(QString, command);
        ReaderSim sim;
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        QTemporaryDir dir;
        QStringList args{command, path(sim)};
        RomFolder roms;
        if (command == "flash") {
            args << roms.write(patternedPayload(262, 3, 1, 256) + countField(262 + 4));
        } else {
            args << "--settings" << fileIn(dir, "s.json", kSettings);
        }
        // The report path is an existing directory, which cannot be opened for appending whatever
        // rights the user has.
        args << "--report" << dir.path();
        const CliRun run = runCli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(": cannot open the report for appending"),
                 qPrintable(report(run)));
        // Counts raw bytes, so even a harmless version query sent before the report was opened
        // would fail the test.
        QCOMPARE(sim.receivedBytes().size(), std::size_t(0));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after it
// for the test to link.
QTEST_GUILESS_MAIN(CliMachineOutputTest)
#include "machine_output_test.moc"
