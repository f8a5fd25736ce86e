// What keeps settings from being written, as the window says it: a value too long for a
// command, or one holding a control byte no command may carry, refused before anything
// is sent and named by the setting's caption. (Moved from tests/core/config_commands_test.cpp
// when the core stopped composing the messages.)
#include "app/window_messages.h"
#include "core/config_commands.h"

#include "common/initial_settings.h"

#include <QtTest>

using vantrel::ByteOrderValue;
using vantrel::ConfigCommand;
using vantrel::FindWriteProblem;
using vantrel::LayOutByteOrder;
using vantrel::ReaderSettings;
using vantrel::SettingCommands;
using vantrel::testing::initialSettings;

// Puts one value at a time into otherwise normal settings, asks FindWriteProblem about them and
// compares the text writeProblemText makes of its answer with the whole message a row expects.
// QtTest runs each _data slot first and then calls the slot of the same name once per row, from a
// fresh copy of the settings.
class WriteRefusalTest : public QObject
{
    Q_OBJECT
private slots:
    void refusal_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("Mifare format 312 bytes")
            << "fmt2" << 312
            << QString::fromUtf8(
                   "Слишком длинное значение: формат Mifare (312 байт, не более 250).");
        // 251 is the shortest length refused and the 250 of the next row the longest accepted, so
        // the pair fixes the limit from both sides.
        QTest::newRow("Default format 251 bytes")
            << "fmt0" << 251
            << QString::fromUtf8(
                   "Слишком длинное значение: формат Default (251 байт, не более 250).");
        QTest::newRow("Default format 250 bytes fits") << "fmt0" << 250 << QString();
        QTest::newRow("iCode arguments 400 bytes")
            << "arg4" << 400
            << QString::fromUtf8(
                   "Слишком длинное значение: аргументы iCode (400 байт, не более 250).");
        QTest::newRow("no-card text 251 bytes")
            << "noc" << 251
            << QString::fromUtf8("Слишком длинное значение: NOC (251 байт, не более 250).");
        // The message counts 251, so the trip through LayOutByteOrder and ByteOrderValue has to
        // give back as many characters as went in; the dashes must not count towards the limit.
        QTest::newRow("byte order with 251 characters after the dashes")
            << "bor" << 251
            << QString::fromUtf8("Слишком длинное значение: byteorder (251 байт, не более 250).");
        QTest::newRow("byte order of 250 fits") << "bor" << 250 << QString();
    }
    void refusal()
    {
        // QFETCH finds a column by the variable's name and checks its type at run time, so a
        // change here needs the same change in the addColumn calls.
        QFETCH(QString, where);
        QFETCH(int, length);
        QFETCH(QString, message);
        ReaderSettings s = initialSettings();
        // Round brackets choose the constructor that repeats a character; 'x' is no control byte,
        // so length is the only ground for refusal.
        const std::string value(std::size_t(length), 'x');
        // The digit after the three letters is the index in the table: "fmt2" gives formats[2],
        // Mifare. A name that fits no branch leaves the settings unchanged, so a new row must use
        // one of these forms.
        if (where.startsWith("fmt"))
            s.table.formats[where.mid(3).toInt()] = value;
        else if (where.startsWith("arg"))
            s.table.arguments[where.mid(3).toInt()] = value;
        else if (where == "noc")
            s.noCard = value;
        else if (where == "bor")
            s.byteOrder = ByteOrderValue(LayOutByteOrder(value));
        const auto refusal = FindWriteProblem(s);
        QCOMPARE(refusal ? vantrel::app::writeProblemText(*refusal) : QString(), message);
        // Four letters of the command, 250 bytes of value and the closing CR make exactly 255.
        if (!refusal) {
            // What is accepted must fit the reader's 255-byte command whole.
            for (const ConfigCommand& c : SettingCommands(s))
                QVERIFY(c.bytes.size() <= 255);
        }
    }

    // No set command may hold CR, LF, TAB or NUL: CR would end it early and the others
    // break the reader's reply apart. The window names the field by its caption.
    void controlBytesAreRefused_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("message");
        // The text holds both CR and LF, and the message names only CR, the one that comes first.
        QTest::newRow("CR LF ending the no-card text")
            << "noc" << QByteArray("No Card\r\n")
            << QString::fromUtf8(
                   "Поле «Карта убрана» содержит управляющий символ CR, который нельзя передать "
                   "считывателю. Запишите его как \\r (обратная косая черта и r).");
        QTest::newRow("TAB in the Mifare format")
            << "fmt2" << QByteArray("a\tZWGD50")
            << QString::fromUtf8(
                   "Поле «Строка формата, Mifare» содержит управляющий символ TAB, который нельзя "
                   "передать считывателю. Запишите его как \\t (обратная косая черта и t).");
        QTest::newRow("LF in the HID arguments")
            << "arg3" << QByteArray("b0\nb1")
            << QString::fromUtf8(
                   "Поле «Аргументы, HID» содержит управляющий символ LF, который нельзя передать "
                   "считывателю. Запишите его как \\n (обратная косая черта и n).");
        // The length 8 is given because a plain literal would end at the NUL: four digits, the
        // NUL, three digits. The literal is split because "\0567" would be read as the octal
        // escape \056 followed by 7.
        QTest::newRow("NUL in the byte order")
            << "bor"
            << QByteArray("0123\0"
                          "567",
                          8)
            << QString::fromUtf8(
                   "Поле «Порядок байт» содержит управляющий символ NUL, который нельзя передать "
                   "считывателю. Запишите его как \\x00 (обратная косая черта и x00).");
        // Here the backslash and the letter are two printable characters each time, so no CR or LF
        // byte is present.
        QTest::newRow("escapes as typed pass") << "noc" << QByteArray("No Card\\r\\n") << QString();
    }
    void controlBytesAreRefused()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, value);
        QFETCH(QString, message);
        ReaderSettings s = initialSettings();
        // The conversion goes by size and not by a closing NUL, so the digits after the NUL in the
        // byte order row are kept.
        const std::string text = value.toStdString();
        if (where.startsWith("fmt"))
            s.table.formats[where.mid(3).toInt()] = text;
        else if (where.startsWith("arg"))
            s.table.arguments[where.mid(3).toInt()] = text;
        else if (where == "noc")
            s.noCard = text;
        else if (where == "bor")
            s.byteOrder = text;
        const auto refusal = FindWriteProblem(s);
        QCOMPARE(refusal ? vantrel::app::writeProblemText(*refusal) : QString(), message);
    }
};

QTEST_GUILESS_MAIN(WriteRefusalTest)
#include "write_refusal_test.moc"
