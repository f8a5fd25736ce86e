// The set commands are the reader's whole view of a writing: one wrong byte in a command
// or in its awaited acknowledgement changes the reader or makes a good reader look dead.
// The wire texts are restated here, not taken from the code under test.
#include "core/config_commands.h"

#include "common/initial_settings.h"

#include <QtTest>

using vantrel::ByteOrderValue;
using vantrel::ConfigCommand;
using vantrel::FindWriteProblem;
using vantrel::LayOutByteOrder;
using vantrel::ReadAllCommand;
using vantrel::ReaderSettings;
using vantrel::SaveCommand;
using vantrel::SettingCommands;
using vantrel::testing::initialSettings;

namespace {

// Keeps the full length and lets QCOMPARE print the bytes, which matters for commands that differ
// only in a CR.
QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

// Commands built from the initial settings are compared one by one, then again with a single
// setting changed. The byte order gets tests of its own, because its text in the window and its
// form on the wire differ and have to convert both ways.
class ConfigCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void initialSettingsCommands_data()
    {
        // The step is the index into the list from SettingCommands, so these rows fix the order of
        // the commands as well as their bytes.
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("ack");
        // 43 characters of the default format; its escapes travel as backslash and letter.
        QTest::newRow("ZFMT default format")
            << 0 << QByteArray("ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r")
            << QByteArray("ZFMT0\r");
        QTest::newRow("ZARG") << 1 << QByteArray("ZARGb0 b1 b2 b3 b4 b5 b6 b7\r")
                              << QByteArray("ZARG0\r");
        // An empty text is still sent, as a bare command name and CR, and still has an
        // acknowledgement to wait for.
        QTest::newRow("ZFME empty") << 2 << QByteArray("ZFME\r") << QByteArray("ZFME0\r");
        QTest::newRow("ZARE empty") << 3 << QByteArray("ZARE\r") << QByteArray("ZARE0\r");
        QTest::newRow("ZFMM empty") << 4 << QByteArray("ZFMM\r") << QByteArray("ZFMM0\r");
        QTest::newRow("ZARM empty") << 5 << QByteArray("ZARM\r") << QByteArray("ZARM0\r");
        QTest::newRow("ZFMH empty") << 6 << QByteArray("ZFMH\r") << QByteArray("ZFMH0\r");
        QTest::newRow("ZARH empty") << 7 << QByteArray("ZARH\r") << QByteArray("ZARH0\r");
        QTest::newRow("ZFMI empty") << 8 << QByteArray("ZFMI\r") << QByteArray("ZFMI0\r");
        QTest::newRow("ZARI empty") << 9 << QByteArray("ZARI\r") << QByteArray("ZARI0\r");
        // The one acknowledgement in this table that ends in CR LF. Waiting for CR alone would
        // leave the LF unaccounted for at the start of the next answer.
        QTest::newRow("ZNOC acknowledged with CR LF")
            << 10 << QByteArray("ZNOCNo Card\\r\\n\r") << QByteArray("ZNOC0\r\n");
        // This command and ZDIR are answered with their own value instead of a 0, so the awaited
        // bytes have to follow the setting: 26 is echoed as 26.
        QTest::newRow("ZWGD echoed") << 11 << QByteArray("ZWGD26\r") << QByteArray("ZWGD26\r");
        QTest::newRow("ZDIR echoed") << 12 << QByteArray("ZDIR0\r") << QByteArray("ZDIR0\r");
        // Four characters of name, eight positions and the CR make up the 13 bytes.
        QTest::newRow("ZBOR 13 bytes")
            << 13 << QByteArray("ZBOR01234567\r") << QByteArray("ZBOR0\r");
    }
    void initialSettingsCommands()
    {
        QFETCH(int, step);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, ack);
        const auto commands = SettingCommands(initialSettings());
        // Steps 0 to 13 are covered by the rows above. A command added to the list fails here
        // until it gets a row.
        QCOMPARE(commands.size(), std::size_t{14});
        const ConfigCommand& c = commands.at(std::size_t(step));
        QCOMPARE(bytes(c.bytes), command);
        QCOMPARE(bytes(c.ack), ack);
        QCOMPARE(c.timeout, std::chrono::milliseconds{1000});
        // The key names the step in every outcome; the front ends word it.
        QCOMPARE(bytes(c.key), command.left(4));
    }

    void defaultFormatIs43CharactersAndOneCr()
    {
        const std::string zfmt = SettingCommands(initialSettings()).front().bytes;
        // Name, format and closing CR. The 43 are eight groups of four characters, seven blanks
        // between them, and four characters for the two escapes.
        QCOMPARE(zfmt.size(), std::size_t{4 + 43 + 1});
        // CR ends a command, so the one at the end has to be the only one. Had the escapes been
        // turned into real characters, the command would be cut in the middle of the format.
        QCOMPARE(std::count(zfmt.begin(), zfmt.end(), '\r'), 1);
        QCOMPARE(std::count(zfmt.begin(), zfmt.end(), '\n'), 0);
    }

    void storeAndReadAll()
    {
        const ConfigCommand save = SaveCommand();
        QCOMPARE(bytes(save.bytes), QByteArray("ZSAV\r"));
        QCOMPARE(bytes(save.ack), QByteArray("ZSAV0\r"));
        QCOMPARE(save.timeout, std::chrono::milliseconds{1000});
        QCOMPARE(save.key, std::string("ZSAV"));
        const ConfigCommand get = ReadAllCommand();
        QCOMPARE(bytes(get.bytes), QByteArray("ZGET\r"));
        // What is awaited here is a bare CR without the command name, and the time allowed is five
        // times that of the other commands.
        QCOMPARE(bytes(get.ack), QByteArray("\r"));
        QCOMPARE(get.timeout, std::chrono::milliseconds{5000});
        QCOMPARE(get.key, std::string("ZGET"));
    }

    // Each row changes one control of the initial window and names the step it reaches.
    void changedSetting_data()
    {
        // Text before a colon, or a word such as compat, tells changedSetting which field to
        // alter; the rest is the new value. The column is a QString because that is what QTest
        // makes of a plain literal.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("ack");
        QTest::newRow("Wiegand 42")
            << "wiegand42" << 11 << QByteArray("ZWGD42\r") << QByteArray("ZWGD42\r");
        QTest::newRow("Wiegand 58")
            << "wiegand58" << 11 << QByteArray("ZWGD58\r") << QByteArray("ZWGD58\r");
        QTest::newRow("compatibility on")
            << "compat" << 12 << QByteArray("ZDIR1\r") << QByteArray("ZDIR1\r");
        // The dashes belong to the display and are dropped, while an empty position travels as an
        // underscore. The command therefore keeps its eight places.
        QTest::newRow("byte order cleared")
            << "bor:_-_-_-_-_-_-_-_" << 13 << QByteArray("ZBOR________\r") << QByteArray("ZBOR0\r");
        QTest::newRow("byte order half filled")
            << "bor:7-6-5-4-_-_-_-_" << 13 << QByteArray("ZBOR7654____\r") << QByteArray("ZBOR0\r");
        // Digits behind the eighth position are sent along, so a value of ten digits read from the
        // reader goes back complete.
        QTest::newRow("byte order read with more than eight")
            << "bor:0-1-2-3-4-5-6-789" << 13 << QByteArray("ZBOR0123456789\r")
            << QByteArray("ZBOR0\r");
        QTest::newRow("Mifare format from the table")
            << "fmm:%02X\\r" << 4 << QByteArray("ZFMM%02X\\r\r") << QByteArray("ZFMM0\r");
        // Each code-page byte sits in the QString as the Latin-1 character of the same number, so
        // CA comes back as CA when toLatin1 is applied below. It is a carrier for bytes, not
        // readable text.
        QTest::newRow("Cyrillic no-card text as code-page bytes")
            << QString::fromLatin1("noc:\xCA\xE0\xF0\xF2\xE0") << 10
            << QByteArray("ZNOC\xCA\xE0\xF0\xF2\xE0\r") << QByteArray("ZNOC0\r\n");
    }
    void changedSetting()
    {
        QFETCH(QString, change);
        QFETCH(int, step);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, ack);
        // Each row starts from fresh settings, so just the named field differs. The third format,
        // index 2, belongs to step 4, because formats and argument lists alternate: entry k has
        // its format at step 2k and its arguments at 2k + 1.
        ReaderSettings s = initialSettings();
        if (change.startsWith("wiegand"))
            s.wiegandBits = change.mid(7).toInt();
        else if (change == "compat")
            s.compatibility = true;
        else if (change.startsWith("bor:"))
            s.byteOrder = ByteOrderValue(change.mid(4).toStdString());
        else if (change.startsWith("fmm:"))
            s.table.formats[2] = change.mid(4).toStdString();
        else if (change.startsWith("noc:"))
            s.noCard = change.mid(4).toLatin1().toStdString();
        // The changed settings must first pass as writable; the commands are built after that.
        QVERIFY(!FindWriteProblem(s));
        const auto commands = SettingCommands(s);
        QCOMPARE(bytes(commands.at(std::size_t(step)).bytes), command);
        QCOMPARE(bytes(commands.at(std::size_t(step)).ack), ack);
    }

    void layOut_data()
    {
        // The three columns are the value as read, the text shown for it, and what that text gives
        // when sent. The last can differ from the first: a short value comes back filled up with
        // underscores.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QByteArray>("sentBack");
        QTest::newRow("eight digits")
            << QByteArray("01234567") << QByteArray("0-1-2-3-4-5-6-7") << QByteArray("01234567");
        QTest::newRow("four digits fill four positions")
            << QByteArray("0123") << QByteArray("0-1-2-3-_-_-_-_") << QByteArray("0123____");
        QTest::newRow("empty") << QByteArray("") << QByteArray("_-_-_-_-_-_-_-_")
                               << QByteArray("________");
        // Dashes separate the first eight characters only; the 8 and the 9 follow the eighth
        // position directly.
        QTest::newRow("beyond the eighth kept behind")
            << QByteArray("0123456789") << QByteArray("0-1-2-3-4-5-6-789")
            << QByteArray("0123456789");
        QTest::newRow("letters are not checked")
            << QByteArray("ABCDEFGH") << QByteArray("A-B-C-D-E-F-G-H") << QByteArray("ABCDEFGH");
        // The second character of the value is itself a dash, so three stand in a row: separator,
        // value, separator. Conversion back has to go by position, since removing dashes by sight
        // would lose the middle one.
        QTest::newRow("dashes inside the value survive")
            << QByteArray("0-234567") << QByteArray("0---2-3-4-5-6-7") << QByteArray("0-234567");
        QTest::newRow("all dashes survive")
            << QByteArray("--------") << QByteArray("---------------") << QByteArray("--------");
        // After the fifteen characters of the eight positions comes the rest, here -9, and its
        // dash is kept because it belongs to the value.
        QTest::newRow("dashes behind the eighth survive")
            << QByteArray("01234567-9") << QByteArray("0-1-2-3-4-5-6-7-9")
            << QByteArray("01234567-9");
    }
    void layOut()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, shown);
        QFETCH(QByteArray, sentBack);
        QCOMPARE(bytes(LayOutByteOrder(value.toStdString())), shown);
        QCOMPARE(bytes(ByteOrderValue(shown.toStdString())), sentBack);
    }

    // Text not in the field's layout (typed into a field without its mask) loses its
    // dashes by the field's old rule: the first dash, once per character ahead of the
    // counter.
    void dashRemovalOutsideTheLayout_data()
    {
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("no dashes") << QByteArray("01234567") << QByteArray("01234567");
        QTest::newRow("dashes in other places")
            << QByteArray("01-23-45-67") << QByteArray("01234567");
        // Seven dashes: with the counter at 0, 1, 2 and 3 one dash goes each time and the length
        // falls to 6, 5, 4 and 3. The counter is then 4, past the end, and three dashes remain.
        QTest::newRow("counter overtakes the shrinking text")
            << QByteArray("-------") << QByteArray("---");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }
    void dashRemovalOutsideTheLayout()
    {
        QFETCH(QByteArray, shown);
        QFETCH(QByteArray, sent);
        QCOMPARE(bytes(ByteOrderValue(shown.toStdString())), sent);
    }

    // The window's list without a selection gives no bit count; one the reader reported
    // outside the list is sent back as it is.
    void wiegandOutsideTheList_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("command"); // empty: refused
        // The value -1 stands for a list without a selection. It must be refused before it can
        // reach the command text.
        QTest::newRow("none selected") << -1 << QByteArray();
        QTest::newRow("past what a reply can carry") << 100 << QByteArray();
        // Not being in the list is no ground for refusal by itself, otherwise settings just read
        // from such a reader could not be written back.
        QTest::newRow("35 as the reader reported it") << 35 << QByteArray("ZWGD35\r");
    }
    void wiegandOutsideTheList()
    {
        QFETCH(int, bits);
        QFETCH(QByteArray, command);
        ReaderSettings s = initialSettings();
        s.wiegandBits = bits;
        // An empty expected command means refusal, so a problem must be found in exactly those
        // rows. For them the test ends here, without building any commands.
        QCOMPARE(FindWriteProblem(s).has_value(), command.isEmpty());
        if (!command.isEmpty())
            QCOMPARE(bytes(SettingCommands(s).at(11).bytes), command);
    }
};

QTEST_APPLESS_MAIN(ConfigCommandsTest)
#include "config_commands_test.moc"
