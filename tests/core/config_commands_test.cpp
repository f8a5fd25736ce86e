// The set commands are the reader's whole view of a writing: one wrong byte in a command
// or in its awaited acknowledgement changes the reader or makes a good reader look dead.
// The wire texts are restated here, not taken from the code under test.
#include "core/config_commands.h"

#include <QtTest>

using vantrel::ByteOrderValue;
using vantrel::ConfigCommand;
using vantrel::ReaderSettings;
using vantrel::LayOutByteOrder;
using vantrel::ReadAllCommand;
using vantrel::SaveCommand;
using vantrel::SettingCommands;
using vantrel::WriteRefusal;

namespace {

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The settings of a fresh window: the initial table, no-card text and controls.
ReaderSettings initialSettings()
{
    ReaderSettings s;
    s.table.formats = {R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)", "", "", "", ""};
    s.table.arguments = {"b0 b1 b2 b3 b4 b5 b6 b7", "", "", "", ""};
    s.noCard = R"(No Card\r\n)";
    s.wiegandBits = 26;
    s.compatibility = false;
    s.byteOrder = ByteOrderValue("0-1-2-3-4-5-6-7");
    return s;
}

} // namespace

class ConfigCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void initialSettingsCommands_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("ack");
        QTest::addColumn<QString>("failure");

        const QString format = QString::fromUtf8("Ошибка установки формата.");
        const QString arguments = QString::fromUtf8("Ошибка установки аргументов.");
        // 43 characters of the default format; its escapes travel as backslash and letter.
        QTest::newRow("ZFMT default format")
            << 0 << QByteArray("ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r")
            << QByteArray("ZFMT0\r") << format;
        QTest::newRow("ZARG") << 1 << QByteArray("ZARGb0 b1 b2 b3 b4 b5 b6 b7\r")
                              << QByteArray("ZARG0\r") << arguments;
        QTest::newRow("ZFME empty") << 2 << QByteArray("ZFME\r") << QByteArray("ZFME0\r") << format;
        QTest::newRow("ZARE empty") << 3 << QByteArray("ZARE\r") << QByteArray("ZARE0\r") << arguments;
        QTest::newRow("ZFMM empty") << 4 << QByteArray("ZFMM\r") << QByteArray("ZFMM0\r") << format;
        QTest::newRow("ZARM empty") << 5 << QByteArray("ZARM\r") << QByteArray("ZARM0\r") << arguments;
        QTest::newRow("ZFMH empty") << 6 << QByteArray("ZFMH\r") << QByteArray("ZFMH0\r") << format;
        QTest::newRow("ZARH empty") << 7 << QByteArray("ZARH\r") << QByteArray("ZARH0\r") << arguments;
        QTest::newRow("ZFMI empty") << 8 << QByteArray("ZFMI\r") << QByteArray("ZFMI0\r") << format;
        QTest::newRow("ZARI empty") << 9 << QByteArray("ZARI\r") << QByteArray("ZARI0\r") << arguments;
        QTest::newRow("ZNOC acknowledged with CR LF")
            << 10 << QByteArray("ZNOCNo Card\\r\\n\r") << QByteArray("ZNOC0\r\n")
            << QString::fromUtf8("Ошибка установки NOC.");
        QTest::newRow("ZWGD echoed") << 11 << QByteArray("ZWGD26\r") << QByteArray("ZWGD26\r")
                                     << QString::fromUtf8("Ошибка установки Wiegand.");
        QTest::newRow("ZDIR echoed") << 12 << QByteArray("ZDIR0\r") << QByteArray("ZDIR0\r")
                                     << QString::fromUtf8("Ошибка установки режима совместимости.");
        QTest::newRow("ZBOR 13 bytes") << 13 << QByteArray("ZBOR01234567\r") << QByteArray("ZBOR0\r")
                                       << QString::fromUtf8("Ошибка установки byteorder.");
    }
    void initialSettingsCommands()
    {
        QFETCH(int, step);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, ack);
        QFETCH(QString, failure);
        const auto commands = SettingCommands(initialSettings());
        QCOMPARE(commands.size(), std::size_t{14});
        const ConfigCommand& c = commands.at(std::size_t(step));
        QCOMPARE(bytes(c.bytes), command);
        QCOMPARE(bytes(c.ack), ack);
        QCOMPARE(c.timeout, std::chrono::milliseconds{1000});
        QCOMPARE(QString::fromStdString(c.failureMessage), failure);
    }

    void defaultFormatIs43CharactersAndOneCr()
    {
        const std::string zfmt = SettingCommands(initialSettings()).front().bytes;
        QCOMPARE(zfmt.size(), std::size_t{4 + 43 + 1});
        QCOMPARE(std::count(zfmt.begin(), zfmt.end(), '\r'), 1);
        QCOMPARE(std::count(zfmt.begin(), zfmt.end(), '\n'), 0);
    }

    void storeAndReadAll()
    {
        const ConfigCommand save = SaveCommand();
        QCOMPARE(bytes(save.bytes), QByteArray("ZSAV\r"));
        QCOMPARE(bytes(save.ack), QByteArray("ZSAV0\r"));
        QCOMPARE(save.timeout, std::chrono::milliseconds{1000});
        QCOMPARE(QString::fromStdString(save.failureMessage), QString::fromUtf8("Ошибка сохранения."));
        const ConfigCommand get = ReadAllCommand();
        QCOMPARE(bytes(get.bytes), QByteArray("ZGET\r"));
        QCOMPARE(bytes(get.ack), QByteArray("\r"));
        QCOMPARE(get.timeout, std::chrono::milliseconds{5000});
        QCOMPARE(QString::fromStdString(get.failureMessage), QString::fromUtf8("Ошибка чтения формата."));
    }

    // Each row changes one control of the initial window and names the step it reaches.
    void changedSetting_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("ack");
        QTest::newRow("Wiegand 42") << "wiegand42" << 11 << QByteArray("ZWGD42\r") << QByteArray("ZWGD42\r");
        QTest::newRow("Wiegand 58") << "wiegand58" << 11 << QByteArray("ZWGD58\r") << QByteArray("ZWGD58\r");
        QTest::newRow("compatibility on") << "compat" << 12 << QByteArray("ZDIR1\r") << QByteArray("ZDIR1\r");
        QTest::newRow("byte order cleared")
            << "bor:_-_-_-_-_-_-_-_" << 13 << QByteArray("ZBOR________\r") << QByteArray("ZBOR0\r");
        QTest::newRow("byte order half filled")
            << "bor:7-6-5-4-_-_-_-_" << 13 << QByteArray("ZBOR7654____\r") << QByteArray("ZBOR0\r");
        QTest::newRow("byte order read with more than eight")
            << "bor:0-1-2-3-4-5-6-789" << 13 << QByteArray("ZBOR0123456789\r") << QByteArray("ZBOR0\r");
        QTest::newRow("Mifare format from the table")
            << "fmm:%02X\\r" << 4 << QByteArray("ZFMM%02X\\r\r") << QByteArray("ZFMM0\r");
        QTest::newRow("Cyrillic no-card text as code-page bytes")
            << QString::fromLatin1("noc:\xCA\xE0\xF0\xF2\xE0") << 10 << QByteArray("ZNOC\xCA\xE0\xF0\xF2\xE0\r")
            << QByteArray("ZNOC0\r\n");
    }
    void changedSetting()
    {
        QFETCH(QString, change);
        QFETCH(int, step);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, ack);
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
        QVERIFY(!WriteRefusal(s));
        const auto commands = SettingCommands(s);
        QCOMPARE(bytes(commands.at(std::size_t(step)).bytes), command);
        QCOMPARE(bytes(commands.at(std::size_t(step)).ack), ack);
    }

    void layOut_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QByteArray>("sentBack");
        QTest::newRow("eight digits") << QByteArray("01234567") << QByteArray("0-1-2-3-4-5-6-7")
                                      << QByteArray("01234567");
        QTest::newRow("four digits fill four positions")
            << QByteArray("0123") << QByteArray("0-1-2-3-_-_-_-_") << QByteArray("0123____");
        QTest::newRow("empty") << QByteArray("") << QByteArray("_-_-_-_-_-_-_-_") << QByteArray("________");
        QTest::newRow("beyond the eighth kept behind")
            << QByteArray("0123456789") << QByteArray("0-1-2-3-4-5-6-789") << QByteArray("0123456789");
        QTest::newRow("letters are not checked")
            << QByteArray("ABCDEFGH") << QByteArray("A-B-C-D-E-F-G-H") << QByteArray("ABCDEFGH");
        QTest::newRow("dashes inside the value survive")
            << QByteArray("0-234567") << QByteArray("0---2-3-4-5-6-7") << QByteArray("0-234567");
        QTest::newRow("all dashes survive")
            << QByteArray("--------") << QByteArray("---------------") << QByteArray("--------");
        QTest::newRow("dashes behind the eighth survive")
            << QByteArray("01234567-9") << QByteArray("0-1-2-3-4-5-6-7-9") << QByteArray("01234567-9");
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
        QTest::newRow("dashes in other places") << QByteArray("01-23-45-67") << QByteArray("01234567");
        QTest::newRow("counter overtakes the shrinking text") << QByteArray("-------") << QByteArray("---");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }
    void dashRemovalOutsideTheLayout()
    {
        QFETCH(QByteArray, shown);
        QFETCH(QByteArray, sent);
        QCOMPARE(bytes(ByteOrderValue(shown.toStdString())), sent);
    }

    void refusal_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("Mifare format 312 bytes")
            << "fmt2" << 312 << QString::fromUtf8("Слишком длинное значение: формат Mifare (312 байт, не более 250).");
        QTest::newRow("Default format 251 bytes")
            << "fmt0" << 251 << QString::fromUtf8("Слишком длинное значение: формат Default (251 байт, не более 250).");
        QTest::newRow("Default format 250 bytes fits") << "fmt0" << 250 << QString();
        QTest::newRow("iCode arguments 400 bytes")
            << "arg4" << 400 << QString::fromUtf8("Слишком длинное значение: аргументы iCode (400 байт, не более 250).");
        QTest::newRow("no-card text 251 bytes")
            << "noc" << 251 << QString::fromUtf8("Слишком длинное значение: NOC (251 байт, не более 250).");
        QTest::newRow("byte order with 251 characters after the dashes")
            << "bor" << 251 << QString::fromUtf8("Слишком длинное значение: byteorder (251 байт, не более 250).");
        QTest::newRow("byte order of 250 fits") << "bor" << 250 << QString();
    }
    void refusal()
    {
        QFETCH(QString, where);
        QFETCH(int, length);
        QFETCH(QString, message);
        ReaderSettings s = initialSettings();
        const std::string value(std::size_t(length), 'x');
        if (where.startsWith("fmt"))
            s.table.formats[where.mid(3).toInt()] = value;
        else if (where.startsWith("arg"))
            s.table.arguments[where.mid(3).toInt()] = value;
        else if (where == "noc")
            s.noCard = value;
        else if (where == "bor")
            s.byteOrder = ByteOrderValue(LayOutByteOrder(value));
        const auto refusal = WriteRefusal(s);
        QCOMPARE(refusal ? QString::fromStdString(*refusal) : QString(), message);
        if (!refusal) {
            // What is accepted must fit the reader's 255-byte command whole.
            for (const ConfigCommand& c : SettingCommands(s))
                QVERIFY(c.bytes.size() <= 255);
        }
    }

    // The window's list without a selection gives no bit count; one the reader reported
    // outside the list is sent back as it is.
    void wiegandOutsideTheList_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("command"); // empty: refused
        QTest::newRow("none selected") << -1 << QByteArray();
        QTest::newRow("past what a reply can carry") << 100 << QByteArray();
        QTest::newRow("35 as the reader reported it") << 35 << QByteArray("ZWGD35\r");
    }
    void wiegandOutsideTheList()
    {
        QFETCH(int, bits);
        QFETCH(QByteArray, command);
        ReaderSettings s = initialSettings();
        s.wiegandBits = bits;
        QCOMPARE(WriteRefusal(s).has_value(), command.isEmpty());
        if (!command.isEmpty())
            QCOMPARE(bytes(SettingCommands(s).at(11).bytes), command);
    }

    // No set command may hold CR, LF, TAB or NUL: CR would end it early and the others
    // break the reader's reply apart. The window names the field by its caption.
    void controlBytesAreRefused_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("CR LF ending the no-card text")
            << "noc" << QByteArray("No Card\r\n")
            << QString::fromUtf8("Поле «Карта убрана» содержит управляющий символ CR, который нельзя передать "
                                 "считывателю. Запишите его как \\r (обратная косая черта и r).");
        QTest::newRow("TAB in the Mifare format")
            << "fmt2" << QByteArray("a\tZWGD50")
            << QString::fromUtf8("Поле «Строка формата, Mifare» содержит управляющий символ TAB, который нельзя "
                                 "передать считывателю. Запишите его как \\t (обратная косая черта и t).");
        QTest::newRow("LF in the HID arguments")
            << "arg3" << QByteArray("b0\nb1")
            << QString::fromUtf8("Поле «Аргументы, HID» содержит управляющий символ LF, который нельзя передать "
                                 "считывателю. Запишите его как \\n (обратная косая черта и n).");
        QTest::newRow("NUL in the byte order")
            << "bor" << QByteArray("0123\0" "567", 8)
            << QString::fromUtf8("Поле «Порядок байт» содержит управляющий символ NUL, который нельзя передать "
                                 "считывателю. Запишите его как \\x00 (обратная косая черта и x00).");
        QTest::newRow("escapes as typed pass") << "noc" << QByteArray("No Card\\r\\n") << QString();
    }
    void controlBytesAreRefused()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, value);
        QFETCH(QString, message);
        ReaderSettings s = initialSettings();
        const std::string text = value.toStdString();
        if (where.startsWith("fmt"))
            s.table.formats[where.mid(3).toInt()] = text;
        else if (where.startsWith("arg"))
            s.table.arguments[where.mid(3).toInt()] = text;
        else if (where == "noc")
            s.noCard = text;
        else if (where == "bor")
            s.byteOrder = text;
        const auto refusal = WriteRefusal(s);
        QCOMPARE(refusal ? QString::fromStdString(*refusal) : QString(), message);
    }
};

QTEST_APPLESS_MAIN(ConfigCommandsTest)
#include "config_commands_test.moc"
