// vantrel-cli read and write against simulated readers: the real program, run as a
// shell runs it, with its exit codes and output lines. The wire texts are restated here.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "reader_sim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using readersim::Faults;
using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::Readers;
using vantrel::testing::report;
using vantrel::testing::runCli;
using vantrel::testing::startCli;

namespace {

using Settings = std::map<std::string, std::string>;

// A reader set up unlike a fresh one in every setting, its no-card text in the code page.
Settings unusualSettings()
{
    // Every value differs from a fresh reader's, so a setting that was lost or left at its default
    // shows up in a comparison. "\\r\\n" here is four visible characters, a backslash and a letter
    // twice, not a carriage return and line feed. The quotes in ZFMM and the backslashes in ZFMH
    // are there to need escaping in JSON, and the three bytes in ZNOC are "Нет" in Windows-1251.
    return {{"ZVER", "VR-7 2.1"},  {"ZWGD", "42"},
            {"ZDIR", "1"},         {"ZFMT", "%02X%02X\\r\\n"},
            {"ZARG", "b0 b1"},     {"ZNOC", "\xCD\xE5\xF2\\r\\n"},
            {"ZFME", "EM %d"},     {"ZARE", "w01"},
            {"ZFMM", "MF \"%s\""}, {"ZARM", "b2"},
            {"ZFMH", "HID \\\\"},  {"ZARH", "i0123"},
            {"ZFMI", "IC"},        {"ZARI", "b7"},
            {"ZBOR", "76543210"}};
}

// The settings a writing can change: everything but the version.
Settings writable(Settings s)
{
    // A clone leaves the target its own version, so ZVER has to go from both sides before two
    // readers' settings are compared.
    s.erase("ZVER");
    return s;
}

// The length is passed along so that a zero byte in the text would not cut the copy short.
QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The file is closed, and so flushed, on return, before the program is started on it. The path is
// good only while dir lives, since the folder is removed with it. A failure aborts the run,
// because QVERIFY cannot return from a function that gives back a value.
QString writeFile(QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the fixture file");
    return path;
}

} // namespace

// The tests hold the program to its contract for scripts: results on stdout, failures on stderr
// after the port's name, and an exit code of 0 when every port succeeded, 1 when a port failed, 2
// when the command line or the settings file was refused. Slots ending in _data supply the rows
// for the slot of the same name. Port paths are known only at run time, so expected lines are put
// together inside the tests.
class CliConfigTest : public QObject
{
    Q_OBJECT
private slots:
    void readAsJson()
    {
        Readers readers;
        ReaderSim& sim = readers.add();
        REQUIRE_READERS(readers);
        sim.setSettings(unusualSettings());

        const CliRun run = runCli({"read", Readers::path(sim), "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY(run.err.isEmpty());
        // Only the object goes to stdout, on one line.
        QCOMPARE(run.out.count('\n'), 1);
        // Output that is not JSON gives an empty object here, so the comparisons below fail
        // instead of crashing.
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        // The member is a text, "1", while wiegand below is a number. toString() on a number gives
        // an empty string, so these lines check the JSON types as well as the values.
        QCOMPARE(o.value("q7_emulation").toString(), QString("1"));
        // The positions follow the order ZFMT, ZFME, ZFMM, ZFMH, ZFMI, so index 2 is ZFMM and
        // index 3 is ZFMH. The arguments run the same way, which makes index 3 ZARH.
        QCOMPARE(o.value("formats").toArray().at(2).toString(), QString("MF \"%s\""));
        QCOMPARE(o.value("formats").toArray().at(3).toString(), QString("HID \\\\"));
        QCOMPARE(o.value("arguments").toArray().at(3).toString(), QString("i0123"));
        // The reader holds this text as single bytes in its code page; the JSON must carry it as
        // UTF-8, with the typed backslashes still in place.
        QCOMPARE(o.value("no_card").toString(), QString::fromUtf8("Нет\\r\\n"));
        QCOMPARE(o.value("wiegand").toInt(), 42);
        QCOMPARE(o.value("byte_order").toString(), QString("76543210"));
        QCOMPARE(o.value("version").toString(), QString("VR-7 2.1"));
        // The CFG file's members first, in its order, then the three of the reader.
        const QStringList order{"q7_emulation", "formats",    "arguments", "no_card",
                                "wiegand",      "byte_order", "version"};
        // The order is checked in the raw output, because QJsonObject sorts its members by name
        // and forgets how they were written.
        qsizetype at = 0;
        for (const QString& member : order) {
            // Each search starts from the beginning of the output, so a member written too early
            // gives a smaller position than the one before and fails. A missing member gives -1
            // and fails too.
            const qsizetype next = run.out.indexOf('"' + member.toUtf8() + "\":");
            QVERIFY2(next > at || (at == 0 && next == 1), qPrintable(member));
            at = next;
        }
        // Reading is a single ZGET ended by a carriage return. The count below makes sure that a
        // read sends no set command and no store.
        QCOMPARE(bytes(sim.commands().at(0)), QByteArray("ZGET\r"));
        QCOMPARE(sim.commands().size(), std::size_t(1));
    }

    void readAsTable()
    {
        Readers readers;
        ReaderSim& sim = readers.add();
        REQUIRE_READERS(readers);
        sim.setSettings(unusualSettings());
        const CliRun run = runCli({"read", Readers::path(sim)});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QString out = QString::fromUtf8(run.out);
        // The gap is matched loosely so the column width may change, but the line break straight
        // after the value means nothing may follow it.
        QVERIFY(out.contains(QRegularExpression("Wiegand\\s+42\n")));
        QVERIFY(out.contains(QRegularExpression("Byte order\\s+76543210\n")));
        // The table shows the quotes as the reader holds them, without the backslashes JSON puts
        // before them.
        QVERIFY(out.contains(QRegularExpression("Format Mifare\\s+MF \"%s\"\n")));
        QVERIFY(out.contains(QString::fromUtf8("Нет\\r\\n")));
    }

    void readFailures_data()
    {
        // The line column holds only what follows the port's name, which the test puts in front.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("silent reader") << "silent"
                                       << ": ZGET: no reply within 5000 ms\n";
        QTest::newRow("missing port")
            << "missing"
            << ": cannot open the port: no such device: check the name and that the reader is "
               "connected ('vantrel-cli ports' lists the ports found)\n";
    }
    void readFailures()
    {
        // The simulated reader ignores ZGET in both rows. The missing row never uses its port: it
        // names a path that does not exist, so the failure comes at opening, before any command.
        QFETCH(QString, fault);
        QFETCH(QString, line);
        Readers readers;
        Faults faults;
        faults.silentKeys = {"ZGET"};
        ReaderSim& sim = readers.add(faults);
        REQUIRE_READERS(readers);
        const QString port =
            fault == "missing" ? QStringLiteral("/nonexistent/ttyREADER") : Readers::path(sim);
        const CliRun run = runCli({"read", port, "--json"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        // The whole of stderr is compared, so a second message or a usage hint after a port's
        // failure would fail the test.
        QCOMPARE(QString::fromUtf8(run.err), port + line);
    }

    // What a writing sends is what the window sends: ZGET first, then the fourteen set
    // commands in the window's order and the store.
    void writeSendsTheWindowsCommands()
    {
        Readers readers;
        ReaderSim& sim = readers.add();
        REQUIRE_READERS(readers);
        // Only four settings are given. The other values expected below are the fresh reader's
        // own, as ZGET returned them, sent back unchanged.
        const CliRun run = runCli({"write", Readers::path(sim), "--wiegand", "58", "--compat", "on",
                                   "--byte-order", "10325476", "--no-card", "Нет карты\\r\\n"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out), Readers::path(sim) + ": written and stored\n");
        // Sixteen commands: ZGET, fourteen set commands and ZSAV. An empty setting is still sent,
        // as its key followed at once by the carriage return. In the ZFMT and ZNOC lines the
        // escaped "\\r\\n" is part of the value, and only the last "\r" ends the command.
        const std::vector<QByteArray> expected = {
            "ZGET\r",
            "ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r",
            "ZARGb0 b1 b2 b3 b4 b5 b6 b7\r",
            "ZFME\r",
            "ZARE\r",
            "ZFMM\r",
            "ZARM\r",
            "ZFMH\r",
            "ZARH\r",
            "ZFMI\r",
            "ZARI\r",
            "ZNOC\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\\r\\n\r",
            "ZWGD58\r",
            "ZDIR1\r",
            "ZBOR10325476\r",
            "ZSAV\r"};
        const auto commands = sim.commands();
        // The sizes are compared first, and a mismatch leaves the test, so the loop never reads
        // past the end of the commands.
        QCOMPARE(commands.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(bytes(commands[i]), expected[i]);
    }

    void writeKeepsWhatIsNotGiven_data()
    {
        // Rows named "kept" look at a setting the options did not name; the others look at the one
        // they changed. Both start from the unusual settings, so a stored 26 can only come from
        // the option, as the reader held 42.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("Wiegand") << QStringList{"--wiegand", "26"} << "ZWGD" << QByteArray("26");
        QTest::newRow("compatibility off")
            << QStringList{"--compat", "off"} << "ZDIR" << QByteArray("0");
        QTest::newRow("byte order")
            << QStringList{"--byte-order", "01234567"} << "ZBOR" << QByteArray("01234567");
        // An empty text given is not the same as no text given: it must clear the reader's "Нет",
        // not leave it.
        QTest::newRow("empty no-card text")
            << QStringList{"--no-card", ""} << "ZNOC" << QByteArray("");
        QTest::newRow("format kept")
            << QStringList{"--wiegand", "26"} << "ZFMM" << QByteArray("MF \"%s\"");
        // The text is read from the reader and written back, so its bytes must survive the way out
        // of the code page and in again.
        QTest::newRow("no-card kept")
            << QStringList{"--compat", "off"} << "ZNOC" << QByteArray("\xCD\xE5\xF2\\r\\n");
        QTest::newRow("byte order kept")
            << QStringList{"--wiegand", "34"} << "ZBOR" << QByteArray("76543210");
    }
    void writeKeepsWhatIsNotGiven()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        Readers readers;
        ReaderSim& sim = readers.add();
        REQUIRE_READERS(readers);
        sim.setSettings(unusualSettings());
        const CliRun run = runCli(QStringList{"write", Readers::path(sim)} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        // The check is on what the reader stored, not on what it was sent, so a writing that never
        // reached its store would fail here.
        QCOMPARE(bytes(sim.storedSettings().at(key.toStdString())), stored);
    }

    void twoReadersOneFails()
    {
        Readers readers;
        ReaderSim& good = readers.add();
        Faults silentNoCard;
        // ZNOC is the eleventh of the fourteen set commands. The formats and arguments have been
        // sent by then, which is why the message speaks of settings partly written, while ZWGD has
        // not.
        silentNoCard.silentKeys = {"ZNOC"};
        ReaderSim& bad = readers.add(silentNoCard);
        REQUIRE_READERS(readers);
        // The failing reader is named first, so the test also shows that its failure does not keep
        // the next one from being written.
        const CliRun run =
            runCli({"write", Readers::path(bad), Readers::path(good), "--wiegand", "37"});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.err),
                 Readers::path(bad) + ": ZNOC: no acknowledgement within 1000 ms; the "
                                      "reader holds settings partly written and not stored\n");
        QCOMPARE(QString::fromUtf8(run.out), Readers::path(good) + ": written and stored\n");
        QCOMPARE(good.storedSettings().at("ZWGD"), std::string("37"));
        // The failing reader was never asked to store, and got nothing after the no-card text.
        QCOMPARE(bad.storedSettings().at("ZWGD"), std::string("26"));
        QCOMPARE(bytes(bad.commands().back()).left(4), QByteArray("ZNOC"));
    }

    void verifyCatchesAReaderThatStoresSomethingElse()
    {
        Readers readers;
        Faults forgetful;
        // The reader accepts the writing but keeps other values: "other" where the file asks for
        // "c", and 01234567 where it asks for 76543210. Only reading it again can tell.
        forgetful.storeInstead = {{"ZFMM", "other"}, {"ZBOR", "01234567"}};
        ReaderSim& sim = readers.add(forgetful);
        ReaderSim& honest = readers.add();
        REQUIRE_READERS(readers);
        QTemporaryDir dir;
        // The file names only the formats and the byte order. What a settings file leaves out is
        // not an error.
        const QString file = writeFile(
            dir, "s.json", R"({"formats":["a","b","c","d","e"],"byte_order":"76543210"})");
        const CliRun run = runCli(
            {"write", Readers::path(sim), Readers::path(honest), "--settings", file, "--verify"});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        // Both differing settings are named in one line, in the order they are written. The honest
        // reader, written by the same command, has its success line on stdout and none here.
        QCOMPARE(QString::fromUtf8(run.err),
                 Readers::path(sim) +
                     ": verify: the reader holds other values for ZFMM (format Mifare), "
                     "ZBOR (byte order)\n");
        QCOMPARE(QString::fromUtf8(run.out),
                 Readers::path(honest) + ": written, stored and verified\n");
        // The verify is a second reading after the store.
        QCOMPARE(bytes(honest.commands().back()), QByteArray("ZGET\r"));
    }

    void cloneWithReadJsonThenWriteSettings()
    {
        Readers readers;
        ReaderSim& model = readers.add();
        ReaderSim& first = readers.add();
        ReaderSim& second = readers.add();
        REQUIRE_READERS(readers);
        model.setSettings(unusualSettings());
        const CliRun read = runCli({"read", Readers::path(model), "--json"});
        QVERIFY2(read.exitCode == 0, qPrintable(report(read)));
        QTemporaryDir dir;
        // The output of read goes into the file untouched, so the member names and value forms
        // that read prints are ones that write must accept, the version among them.
        const QString file = writeFile(dir, "model.json", read.out);
        const CliRun write = runCli(
            {"write", Readers::path(first), Readers::path(second), "--settings", file, "--verify"});
        QVERIFY2(write.exitCode == 0, qPrintable(report(write)));
        QCOMPARE(writable(first.storedSettings()), writable(unusualSettings()));
        QCOMPARE(writable(second.storedSettings()), writable(unusualSettings()));
        // The model's VR-7 2.1 was in the file but did not reach the copy, and --verify did not
        // count the difference as a failure.
        QCOMPARE(first.storedSettings().at("ZVER"), std::string("VR-SIM 1.0"));
    }

    // A CFG file carries no Wiegand type or byte order: those stay as each reader has them.
    void cloneWithACfgFile()
    {
        Readers readers;
        ReaderSim& model = readers.add();
        ReaderSim& target = readers.add();
        REQUIRE_READERS(readers);
        model.setSettings(unusualSettings());
        QTemporaryDir dir;
        const QString cfg = dir.filePath("model.CFG");
        const CliRun read = runCli({"read", Readers::path(model), "--cfg", cfg});
        QVERIFY2(read.exitCode == 0, qPrintable(report(read)));
        const CliRun write =
            runCli({"write", Readers::path(target), "--settings", cfg, "--verify"});
        QVERIFY2(write.exitCode == 0, qPrintable(report(write)));
        // The model's values are expected everywhere except in the two settings the CFG file
        // lacks. There the target keeps its fresh 26 and 01234567, not the model's 42 and
        // 76543210.
        Settings expected = writable(unusualSettings());
        expected["ZWGD"] = "26";
        expected["ZBOR"] = "01234567";
        QCOMPARE(writable(target.storedSettings()), expected);
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("arguments"); // PORT, TARGET and FILE are filled in
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("line");

        // A null array means that the row needs no file. The test tells it apart by isNull(),
        // which an empty but present file would not satisfy.
        const QByteArray none;
        QTest::newRow("unknown option") << QStringList{"write", "PORT", "--frobnicate"} << none
                                        << "vantrel-cli write: Unknown option 'frobnicate'.";
        QTest::newRow("no Wiegand 27")
            << QStringList{"write", "PORT", "--wiegand", "27"} << none
            << "vantrel-cli write: --wiegand 27: the reader has no such Wiegand output "
               "(26, 34, 37, 40, 42, 50 or 58 bits)";
        QTest::newRow("byte order of four")
            << QStringList{"write", "PORT", "--byte-order", "0123"} << none
            << "vantrel-cli write: --byte-order 0123: give eight digits, such as 01234567";
        // The digits are all there, eight of them, but separators are refused, not skipped.
        QTest::newRow("byte order with dashes")
            << QStringList{"write", "PORT", "--byte-order", "0-1-2-3-4-5-6-7"} << none
            << "vantrel-cli write: --byte-order 0-1-2-3-4-5-6-7: give eight digits, such as "
               "01234567";
        // One byte over the limit of 250, to pin the boundary itself.
        QTest::newRow("no-card of 251 bytes")
            << QStringList{"write", "PORT", "--no-card", QString(251, 'n')} << none
            << "vantrel-cli write: --no-card: the text is 251 bytes long; the reader takes at most "
               "250";
        QTest::newRow("compat maybe") << QStringList{"write", "PORT", "--compat", "maybe"} << none
                                      << "vantrel-cli write: --compat maybe: say on or off";
        QTest::newRow("settings file missing")
            << QStringList{"write", "PORT", "--settings", "/nonexistent/s.json"} << none
            << "vantrel-cli write: /nonexistent/s.json: cannot read the settings file: No such "
               "file or directory";
        QTest::newRow("settings not JSON")
            << QStringList{"write", "PORT", "--settings", "FILE"} << QByteArray("wiegand=26")
            << "vantrel-cli write: FILE: line 1, column 1: not JSON: syntax error while "
               "parsing value - invalid literal; last read: 'w'";
        QTest::newRow("settings with a bad byte order")
            << QStringList{"write", "PORT", "--settings", "FILE"}
            << QByteArray(R"({"byte_order":"0123"})")
            << "vantrel-cli write: FILE: \"byte_order\" must be eight digits, \"_\" for a cleared "
               "position";
        QTest::newRow("CFG file with four formats")
            << QStringList{"write", "PORT", "--settings", "FILE"}
            << QByteArray(
                   R"({"q7_emulation":"0","formats":["","","",""],"arguments":["","","","",""]})")
            << "vantrel-cli write: FILE: \"formats\" must hold five texts";
        // The pieces join into {"no_card":"nnn..."} with 300 letters, so the limit is seen to hold
        // for a file's values as well as for the option's.
        QTest::newRow("value over 250 in the file")
            << QStringList{"write", "PORT", "--settings", "FILE"}
            << QByteArray(R"({"no_card":")") + QByteArray(300, 'n') + "\"}"
            << "vantrel-cli write: FILE: \"no_card\" is 300 bytes long; the reader takes at most "
               "250";
        QTest::newRow("port named twice") << QStringList{"write", "PORT", "PORT", "--wiegand", "26"}
                                          << none << "vantrel-cli write: PORT: port named twice";
        // TARGET is the port's path with its links resolved. Two different names for one device
        // must count as the same port, and the message gives the second name as it was typed.
        QTest::newRow("port named twice through its link")
            << QStringList{"write", "PORT", "TARGET"} << none
            << "vantrel-cli write: TARGET: port named twice";
        QTest::newRow("no port") << QStringList{"write", "--wiegand", "26"} << none
                                 << "vantrel-cli write: no port named";
        // The last argument is always taken as the ROM file, so a lone argument leaves no port.
        QTest::newRow("flash without a port")
            << QStringList{"flash", "FILE"} << QByteArray("xxxx")
            << "vantrel-cli flash: no port named (the last argument is the ROM file)";
        QTest::newRow("unknown command")
            << QStringList{"frob", "PORT"} << none << "vantrel-cli: unknown command 'frob'";
    }
    // Refused input must end with exit code 2 before the port is touched. The raw bytes received
    // are counted, not whole commands, so even part of a command would fail the test.
    void badInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QString, line);
        Readers readers;
        ReaderSim& sim = readers.add();
        REQUIRE_READERS(readers);
        QTemporaryDir dir;
        const QString filePath = file.isNull() ? QString() : writeFile(dir, "settings.json", file);
        const QString port = Readers::path(sim);
        const QString target = QFileInfo(port).canonicalFilePath();
        // An argument is replaced only when it is exactly one of the three words, so options and
        // values pass through as they stand.
        for (QString& a : arguments)
            a = a == "PORT" ? port : a == "TARGET" ? target : a == "FILE" ? filePath : a;
        // Here the words are replaced wherever they occur, one after another, so a path filled in
        // early must not contain a later word. The match is case-sensitive, which leaves "no port
        // named" alone.
        line.replace("TARGET", target).replace("PORT", port).replace("FILE", filePath);

        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        // Only the first line is compared, so the program may add more lines after it.
        const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty(), qPrintable(report(run)));
        QCOMPARE(lines.front(), line);
        // Nothing reached the reader.
        QCOMPARE(sim.receivedBytes().size(), std::size_t(0));
    }

    // A missing port fails alone: the other port is written.
    void missingPortBesideAGoodOne()
    {
        Readers readers;
        ReaderSim& sim = readers.add();
        REQUIRE_READERS(readers);
        // The missing port comes first, so a program that stopped at the first failure would leave
        // the good reader unwritten.
        const CliRun run =
            runCli({"write", "/nonexistent/ttyX", Readers::path(sim), "--compat", "on"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral(
                     "/nonexistent/ttyX: cannot open the port: no such device: check the name and "
                     "that the reader is connected ('vantrel-cli ports' lists the ports found)\n"));
        QCOMPARE(QString::fromUtf8(run.out), Readers::path(sim) + ": written and stored\n");
        QCOMPARE(sim.storedSettings().at("ZDIR"), std::string("1"));
    }

    // A port that vanishes mid-write ends that port's writing at once, with its own line;
    // the other reader finishes.
    void portVanishesMidWrite()
    {
        Readers readers;
        Faults slow;
        // Slow enough that the vanish lands between two commands.
        slow.replyDelay = std::chrono::milliseconds{40};
        ReaderSim& vanishing = readers.add(slow);
        ReaderSim& other = readers.add(slow);
        REQUIRE_READERS(readers);
        // The program is started without waiting for its end, since the test has to act while it
        // runs.
        QProcess process;
        startCli(process,
                 {"write", Readers::path(vanishing), Readers::path(other), "--wiegand", "50"});
        // Four commands are ZGET and three set commands, so the writing is under way. The minute
        // is only a ceiling; the wait ends as soon as the fourth command is in.
        QTRY_VERIFY_WITH_TIMEOUT(vanishing.commands().size() >= 4, 60000);
        vanishing.vanish();
        QVERIFY(process.waitForFinished(vantrel::testing::kCliFinishMs));
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Which command is cut off depends on timing, so any key of Z and three capitals will do.
        // The anchors and the single line break allow one line only, and the path is escaped
        // because it may hold characters with a meaning in a pattern.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(Readers::path(vanishing)) +
                                    ": Z[A-Z]{3}: the port is gone \\(the device was "
                                    "unplugged, or its other end closed\\)[^\n]*\n$")
                     .match(err)
                     .hasMatch(),
                 qPrintable(err));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 Readers::path(other) + ": written and stored\n");
        QCOMPARE(other.storedSettings().at("ZWGD"), std::string("50"));
    }

    // --jobs bounds the readers read at once: three readers that each take 400 ms to
    // answer, one at a time, take at least the three answers' time; every one is read.
    void readAtMostJobsAtOnce_data()
    {
        // The bounds come from the 400 ms delay: one reader at a time needs 3 x 400 = 1200 ms,
        // while three together need only the 400 ms of one answer. They are lower bounds, so a
        // slow machine cannot break them.
        QTest::addColumn<QStringList>("jobs");
        QTest::addColumn<int>("atLeastMs");
        QTest::newRow("one at a time") << QStringList{"--jobs", "1"} << 1200;
        QTest::newRow("all at once") << QStringList{"--jobs", "3"} << 400;
        QTest::newRow("the default") << QStringList{} << 400;
    }
    void readAtMostJobsAtOnce()
    {
        QFETCH(QStringList, jobs);
        QFETCH(int, atLeastMs);
        Readers readers;
        Faults slow;
        slow.replyDelay = std::chrono::milliseconds{400};
        for (int i = 0; i < 3; ++i)
            readers.add(slow);
        REQUIRE_READERS(readers);
        // The clock also counts the program's start and end, which can only lengthen the time and
        // so never fails a lower bound.
        QElapsedTimer clock;
        clock.start();
        const CliRun run =
            runCli(QStringList{"read"} + readers.paths() + jobs + QStringList{"--json"});
        const qint64 took = clock.elapsed();
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        // With several ports there is one object to a line. The last line break is trimmed before
        // the split, or an empty fourth piece would fail to parse.
        QCOMPARE(run.out.count('\n'), 3);
        for (const QByteArray& line : run.out.trimmed().split('\n'))
            QVERIFY(QJsonDocument::fromJson(line).object().value("ok").toBool());
        QVERIFY2(took >= atLeastMs, qPrintable(QStringLiteral("took %1 ms").arg(took)));
    }

    void jobsRefused_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("value");
        // The ports do not exist, and no reader is needed: the number must be refused before a
        // port is opened. Had the program gone on to open them, the exit code would be 1.
        const QStringList read{"read", "/nonexistent/ttyA", "/nonexistent/ttyB"};
        const QStringList write{"write", "/nonexistent/ttyA", "--wiegand", "26"};
        QTest::newRow("read: none") << read << "0";
        QTest::newRow("read: negative") << read << "-4";
        QTest::newRow("read: not a number") << read << "many";
        QTest::newRow("write: none") << write << "0";
        // A number with something after it is refused whole, not read as 2.
        QTest::newRow("write: not a number") << write << "2x";
    }
    void jobsRefused()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, value);
        const CliRun run = runCli(command + QStringList{"--jobs", value});
        QCOMPARE(run.exitCode, 2);
        // Only the part shared by read and write is looked for, as the rows run both commands.
        QVERIFY2(QString::fromUtf8(run.err).contains(
                     QStringLiteral("--jobs %1: give a number of readers, 1 or more").arg(value)),
                 qPrintable(report(run)));
        QVERIFY(run.out.isEmpty());
    }
};

// The program under test runs as its own process, so a core application without a display is
// enough. The .moc file is included below because the class with Q_OBJECT is defined in this
// source file, not in a header.
QTEST_GUILESS_MAIN(CliConfigTest)
#include "config_test.moc"
