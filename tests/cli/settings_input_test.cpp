// What vantrel-cli takes as settings to write, against simulated readers: values no
// command may carry, settings files of either kind, writes with nothing to write, help
// options, and whatever `read --json` prints going back through `write --settings`.
// The wire texts are restated here.
#include "cli/support/cli_process.h"
#include "reader_sim.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::report;
using vantrel::testing::runCli;

namespace {

using Settings = std::map<std::string, std::string>;

// The length is passed on explicitly, so a NUL inside the string does not cut the copy short.
QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A reader whose no-card text, Wiegand type and byte order differ from a fresh one's.
Settings setUpReader()
{
    // In the no-card text the backslashes are doubled, so it ends in the four characters
    // backslash, r, backslash, n, not in a real CR and LF. Real ones would make it a text that no
    // command may carry.
    return {{"ZWGD", "42"},
            {"ZDIR", "0"},
            {"ZNOC", "\xCD\xE5\xF2\\r\\n"},
            {"ZFMM", "MF %d"},
            {"ZBOR", "76543210"}};
}

// One simulated reader with a temporary directory of its own. Each test builds its fixtures
// afresh, so no stored setting, recorded command or file carries over from one row to the next.
class Fixture
{
public:
    Fixture()
    {
        std::string error;
        // A constructor cannot skip the test that is running, so a failed start is kept in why,
        // and REQUIRE_READER turns it into a skip. Use the macro before anything that needs the
        // port.
        if (!sim.start(&error))
            why = QString::fromStdString(error);
    }
    QString port() const { return QString::fromStdString(sim.portPath()); }
    QString file(const QByteArray& content, const QString& name = QStringLiteral("settings.json"))
    {
        // The same name gives the same path, so a second call with the default name replaces the
        // first file. The file goes away with the fixture's directory.
        QString path = dir.filePath(name);
        QFile f(path);
        // A short write counts as a failure too, since a truncated file would test something other
        // than the row says. The file is closed, and so flushed, when f goes out of scope on
        // return, before the tool is started.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write the fixture file");
        return path;
    }
    // PORT and FILE in the arguments stand for the reader's port and the file.
    QStringList filledIn(QStringList arguments, const QString& filePath) const
    {
        // An argument is replaced when the whole of it is PORT or FILE, not when it merely
        // contains the word. The list is taken by value, so the caller's row data stays as it was.
        for (QString& a : arguments)
            a = a == "PORT" ? port() : a == "FILE" ? filePath : a;
        return arguments;
    }

    ReaderSim sim;
    QTemporaryDir dir;
    // Why the simulator did not start; empty when it did.
    QString why;
};

// A macro, not a function, because QSKIP returns from the function it is expanded in, and that has
// to be the test itself. The do/while makes it a single statement that takes its semicolon.
#define REQUIRE_READER(fixture)                                                                    \
    do {                                                                                           \
        if (!(fixture).why.isEmpty())                                                              \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + (fixture).why));             \
    } while (false)

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the slot of the same name without the ending, which then runs once for each row.
class CliSettingsInputTest : public QObject
{
    Q_OBJECT
private slots:
    // Usage errors (exit 2) that send nothing: the first line names what is wrong.
    void refusedBeforeAnyPort_data()
    {
        // QFETCH finds a column by the variable's name and type, so these names and types have to
        // agree with the declarations in the test body.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("line");
        // A null array marks a row without a file. The test body asks isNull(), so an empty but
        // non-null array would still be written as an empty file.
        const QByteArray none;
        const QStringList withFile{"write", "PORT", "--settings", "FILE"};

        // No value holding CR, LF, TAB or NUL is ever sent.
        QTest::newRow("real CR LF in the file's no-card text")
            << withFile << QByteArray("{\"no_card\":\"No Card\\r\\n\"}")
            << "vantrel-cli write: FILE: no-card text (\"no_card\") holds a control character (CR) "
               "that no reader "
               "command may carry; write \\r as the characters backslash and r";
        // The TAB is a real one inside the argument, whereas the row above gets its CR and LF
        // through JSON escapes. The text after it has the form of a set command: key ZWGD, value
        // 50.
        QTest::newRow("TAB in --no-card that would smuggle in ZWGD50")
            << QStringList{"write", "PORT", "--no-card", "No Card\tZWGD50"} << none
            << "vantrel-cli write: --no-card: the text holds a control character (TAB) that no "
               "reader command may "
               "carry; write \\t as the characters backslash and t";
        QTest::newRow("NUL in a format of the file")
            << withFile << QByteArray(R"({"formats":["a","","\u0000","",""]})")
            << "vantrel-cli write: FILE: format Mifare (\"formats\" entry 2) holds a control "
               "character (NUL) that no "
               "reader command may carry; write \\x00 as the characters backslash and x00";
        // The LF is a raw byte within the JSON string, which strict JSON does not allow. The row
        // still expects the control character message with its entry, not a syntax error.
        QTest::newRow("LF in a CFG file's arguments")
            << withFile
            << QByteArray("{\"q7_emulation\":\"0\",\"formats\":[\"\",\"\",\"\",\"\",\"\"],"
                          "\"arguments\":[\"b0\nb1\",\"\",\"\",\"\",\"\"]}\r\n")
            << "vantrel-cli write: FILE: arguments Default (\"arguments\" entry 0) holds a control "
               "character (LF) "
               "that no reader command may carry; write \\n as the characters backslash and n";

        // Unknown members and writes with nothing to write.
        const QString known =
            "; the known members are \"q7_emulation\", \"formats\", \"arguments\", \"no_card\", "
            "\"wiegand\", \"byte_order\", \"version\"";
        // This object gives no known setting either, so the row also fixes which message wins: the
        // unknown member is named before "nothing to write" is considered.
        QTest::newRow("misspelt member")
            << withFile << QByteArray(R"({"wiegand_bits":34})")
            << "vantrel-cli write: FILE: unknown member \"wiegand_bits\"" + known;
        // Member names are matched with their case, so "Wiegand" is not taken for "wiegand".
        QTest::newRow("member in capitals")
            << withFile << QByteArray(R"({"Wiegand":34})")
            << "vantrel-cli write: FILE: unknown member \"Wiegand\"" + known;
        QTest::newRow("empty object")
            << withFile << QByteArray("{}")
            << "vantrel-cli write: FILE: nothing to write: the file gives no setting";
        // "version" is a known member but not a setting: it is accepted, yet alone it leaves as
        // little to write as the empty object.
        QTest::newRow("only the version")
            << withFile << QByteArray(R"({"version":"VR-7"})")
            << "vantrel-cli write: FILE: nothing to write: the file gives no setting";
        QTest::newRow("no settings at all")
            << QStringList{"write", "PORT"} << none
            << "vantrel-cli write: nothing to write: give --settings FILE or a "
               "setting (--wiegand, --compat, --byte-order, --no-card, --format, --args)";

        // A settings object is UTF-8; the code page belongs to CFG files alone.
        QTest::newRow("one byte that is not UTF-8")
            << withFile
            << QByteArray("{\"no_card\":\"\xD0\x9D\xD0\xB5\xD1\x82 "
                          "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B \xFF\"}")
            << "vantrel-cli write: FILE: byte offset 30 (0xFF) is not UTF-8; a settings object is "
               "UTF-8 (only a CFG "
               "file may be in the code page)";

        // Bit counts: the list on offer, never a wrapped number.
        QTest::newRow("Wiegand beyond int range")
            << withFile << QByteArray(R"({"wiegand":4294967330})")
            << "vantrel-cli write: FILE: \"wiegand\" must be a Wiegand bit count: 26, 34, 37, 40, "
               "42, 50 or 58";
        // 35 fits any integer and fails just because it is not on the list. The 4294967330 of the
        // row above is 2^32 + 34, which cut to 32 bits would become 34, a count that is on the
        // list.
        QTest::newRow("--wiegand 35")
            << QStringList{"write", "PORT", "--wiegand", "35"} << none
            << "vantrel-cli write: --wiegand 35: the reader has no such Wiegand output "
               "(26, 34, 37, 40, 42, 50 or 58 bits)";

        // Test bytes for card lines: eight whole pairs, as preview takes them, never shifted.
        QTest::newRow("audit --data with lone digits")
            << QStringList{"audit", "PORT", "--settings", "FILE", "--data", "1 2 3"}
            << QByteArray(R"({"wiegand":34})")
            << "vantrel-cli audit: --data 1 2 3: give eight bytes as pairs of hexadecimal digits, "
               "such as "
               "11 22 33 44 55 66 77 88 or 1122334455667788";

        // On the third line two spaces, the eight characters of "compat" with its quotes and one
        // more space fill columns 1 to 11, so the 1 that stands where a colon belongs is at column
        // 12.
        QTest::newRow("syntax error by line and column")
            << withFile << QByteArray("{\n  \"wiegand\": 34,\n  \"compat\" 1\n}")
            << "vantrel-cli write: FILE: line 3, column 12: not JSON: syntax error while parsing "
               "object separator - "
               "unexpected number literal; expected ':'";
    }
    void refusedBeforeAnyPort()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QString, line);
        Fixture f;
        REQUIRE_READER(f);
        const QString filePath = file.isNull() ? QString() : f.file(file);
        const CliRun run = runCli(f.filledIn(arguments, filePath));
        QVERIFY2(run.exitCode == 2, qPrintable(report(run)));
        QVERIFY(run.out.isEmpty());
        // The path is known only at run time, so the expected text gets it here. Without a file
        // the line must stay untouched: the "no settings at all" row expects the literal words
        // "--settings FILE", and replacing with an empty path would delete FILE from them.
        if (!filePath.isEmpty())
            line.replace("FILE", filePath);
        // Only the first line is fixed; whatever follows it on stderr is left open. split() gives
        // at least one element even for empty output, so front() is valid.
        QCOMPARE(QString::fromUtf8(run.err).split('\n').front(), line);
        // The raw bytes are compared, not the parsed commands, so even a settings query or half a
        // command would fail the row.
        QCOMPARE(bytes(f.sim.receivedBytes()), QByteArray());
    }

    // Every help option prints help and touches no port, whatever else is given.
    void helpTouchesNoPort_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Here the help option comes before a setting, and in the next row after one, so its
        // position must not matter.
        QTest::newRow("write --help-all")
            << QStringList{"write", "PORT", "--help-all", "--wiegand", "50"};
        QTest::newRow("write --help") << QStringList{"write", "PORT", "--wiegand", "50", "--help"};
        QTest::newRow("read --help-all") << QStringList{"read", "PORT", "--help-all"};
        QTest::newRow("flash --help-all") << QStringList{"flash", "PORT", "FILE", "--help-all"};
        QTest::newRow("monitor --help-all") << QStringList{"monitor", "PORT", "--help-all"};
    }
    void helpTouchesNoPort()
    {
        QFETCH(QStringList, arguments);
        Fixture f;
        REQUIRE_READER(f);
        // The file is written for every row, though only the flash row names it. Its content is no
        // firmware, so exit code 0 there shows that help wins over looking at the file.
        const CliRun run = runCli(f.filledIn(arguments, f.file("not a ROM", "fw.ROM")));
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        // The first argument is the subcommand, so the usage text has to be that subcommand's own
        // and not the general one.
        QVERIFY2(run.out.startsWith("Usage: vantrel-cli " + arguments.front().toUtf8()),
                 run.out.constData());
        QCOMPARE(bytes(f.sim.receivedBytes()), QByteArray());
    }

    // Which files are CFG files: those with the CFG file's own three members and none of
    // a settings object's. Each row writes one file and looks at one stored setting.
    void fileKinds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        // The same bytes as ZNOC in setUpReader(); the two have to be changed together.
        const QByteArray readerNoCard("\xCD\xE5\xF2\\r\\n");
        // All three CFG members are here, but "wiegand" and "byte_order" make it a settings
        // object, in which the absent "no_card" means leave it alone.
        QTest::newRow("settings object with the CFG members keeps the no-card text")
            << QByteArray(
                   R"({"q7_emulation":"1","formats":["%d","","","",""],"arguments":["b0","","","",""],)"
                   R"("wiegand":34,"byte_order":"01234567"})")
            << "ZNOC" << readerNoCard;
        // The reader starts with ZWGD 42, so finding 34 shows that the value came from the file.
        QTest::newRow("... and writes what it gives")
            << QByteArray(
                   R"({"q7_emulation":"1","formats":["%d","","","",""],"arguments":["b0","","","",""],"wiegand":34})")
            << "ZWGD" << QByteArray("34");
        // With the three CFG members and nothing else this is a CFG file, where the absent
        // "no_card" stands for an empty text, the opposite of the first row.
        QTest::newRow("CFG file without no_card empties it")
            << QByteArray("{\"q7_emulation\":\"1\",\"formats\":[\"%d\",\"\",\"\",\"\",\"\"],"
                          "\"arguments\":[\"b0\",\"\",\"\",\"\",\"\"]}\r\n")
            << "ZNOC" << QByteArray("");
        // In the code page these are four characters of one byte each, so they reach the reader
        // unchanged. The next row holds the same four bytes in a settings object, where they are
        // two UTF-8 characters and are stored as the two bytes C4 E0.
        QTest::newRow("CFG file text without a mark is in the code page")
            << QByteArray(
                   "{\"q7_emulation\":\"0\",\"formats\":[\"\",\"\",\"\",\"\",\"\"],"
                   "\"arguments\":[\"\",\"\",\"\",\"\",\"\"],\"no_card\":\"\xD0\x94\xD0\xB0\"}\r\n")
            << "ZNOC" << QByteArray("\xD0\x94\xD0\xB0");
        QTest::newRow("settings object without a mark is UTF-8")
            << QByteArray("{\"no_card\":\"\xD0\x94\xD0\xB0\"}") << "ZNOC" << QByteArray("\xC4\xE0");
    }
    void fileKinds()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        Fixture f;
        REQUIRE_READER(f);
        // The starting values matter: a no-card text that is already set is what lets the rows
        // tell kept from emptied.
        f.sim.setSettings(setUpReader());
        const CliRun run = runCli({"write", f.port(), "--settings", f.file(file)});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(bytes(f.sim.storedSettings().at(key.toStdString())), stored);
    }

    // A bit count the reader reports outside the list is shown as it is and sent back as
    // it is by a write that does not set it.
    void wiegandTheToolDoesNotOffer()
    {
        Fixture f;
        REQUIRE_READER(f);
        Settings settings = setUpReader();
        // Set in the simulator directly, because --wiegand 35 is refused as a usage error.
        settings["ZWGD"] = "35";
        f.sim.setSettings(settings);

        const CliRun json = runCli({"read", f.port(), "--json"});
        QVERIFY2(json.exitCode == 0, qPrintable(report(json)));
        // toInt() gives 0 for a missing member or a string, so this also requires "wiegand" to be
        // a JSON number.
        QCOMPARE(QJsonDocument::fromJson(json.out).object().value("wiegand").toInt(), 35);
        const CliRun table = runCli({"read", f.port()});
        QVERIFY2(table.exitCode == 0, qPrintable(report(table)));
        // The newlines at both ends tie the match to a whole table line; the number of spaces
        // between the columns is left open.
        QVERIFY2(QRegularExpression("\nWiegand +35 \\(not a type this tool offers\\)\n")
                     .match(QString::fromUtf8(table.out))
                     .hasMatch(),
                 table.out.constData());

        // Drops what the two reads sent, so the commands looked at below belong to the write
        // alone.
        f.sim.clearRecord();
        const CliRun write = runCli({"write", f.port(), "--compat", "on"});
        QVERIFY2(write.exitCode == 0, qPrintable(report(write)));
        const auto commands = f.sim.commands();
        // The stored value was 35 before the write, so the check on it below would pass even if
        // nothing had been sent. Finding the command in the record proves the sending, without
        // fixing its place among the others.
        QVERIFY(std::find(commands.begin(), commands.end(), std::string("ZWGD35\r")) !=
                commands.end());
        QCOMPARE(f.sim.storedSettings().at("ZWGD"), std::string("35"));
    }

    // A value a reader holds that no command may carry is never sent back: that port
    // fails before its first set command, and says which setting to give anew.
    void readerHeldControlByteIsNotSentBack()
    {
        Fixture f;
        REQUIRE_READER(f);
        Settings settings = setUpReader();
        // A real LF, under a key that setUpReader() does not set. The write below changes only the
        // Wiegand count, so this format would have to be sent back as it is.
        settings["ZFMH"] = "HID\n%d";
        f.sim.setSettings(settings);
        const CliRun run = runCli({"write", f.port(), "--wiegand", "34"});
        // Exit code 1, not 2: the command line is valid, and it is the port that failed.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 f.port() + ": ZFMH: the reader's format HID holds a control character (LF) that "
                            "no command may "
                            "carry; nothing was sent: give this setting a new value\n");
        // The whole record is compared: the settings were queried and nothing followed, not even
        // the valid new Wiegand count.
        QCOMPARE(f.sim.commands(), std::vector<std::string>{"ZGET\r"});
    }

    // Whatever read --json prints, write --settings takes and sends back byte for byte.
    void readJsonGoesBackByteForByte_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("byte order with cleared positions") << "ZBOR" << QByteArray("0123____");
        QTest::newRow("no-card byte the code page leaves undefined")
            << "ZNOC" << QByteArray("\x98 \xCD\xE5\xF2");
        // The hexadecimal escape ends at the percent sign, which is no hexadecimal digit, so \x98
        // is a single byte here.
        QTest::newRow("format with such a byte") << "ZFMM" << QByteArray("MF\x98%d");
    }
    void readJsonGoesBackByteForByte()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        // Two readers, and only the model is given the settings. The target keeps its fresh ones,
        // so the value can reach it through the JSON alone.
        Fixture model;
        Fixture target;
        REQUIRE_READER(model);
        REQUIRE_READER(target);
        Settings settings = setUpReader();
        settings[key.toStdString()] = value.toStdString();
        model.sim.setSettings(settings);

        const CliRun read = runCli({"read", model.port(), "--json"});
        QVERIFY2(read.exitCode == 0, qPrintable(report(read)));
        // The output is written to the file as raw bytes, with no decoding in between that could
        // alter it.
        const CliRun write =
            runCli({"write", target.port(), "--settings", target.file(read.out), "--verify"});
        QVERIFY2(write.exitCode == 0, qPrintable(report(write)));
        QCOMPARE(bytes(target.sim.storedSettings().at(key.toStdString())), value);
        const auto commands = target.sim.commands();
        // The stored value shows where the write ended; this shows that the command itself carried
        // the exact bytes: key, value, CR.
        QVERIFY(std::find(commands.begin(), commands.end(),
                          key.toStdString() + value.toStdString() + "\r") != commands.end());
    }
};

// The tests need no window system. The .moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliSettingsInputTest)
#include "settings_input_test.moc"
