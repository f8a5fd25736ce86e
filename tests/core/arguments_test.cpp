// The argument language: which lists fill which slots with which bytes, and which fault
// a bad list reports first.
#include "core/arguments.h"

#include <QtTest>

using vantrel::ParseArguments;
using vantrel::SlotValues;
using vantrel::TestBytes;

using Values = std::array<std::uint32_t, 8>;
// QTest::addColumn and QFETCH carry row values through QVariant, so the array type has to be known
// to the meta-type system. The alias is needed as well: the macro takes one argument, and the
// comma in the array's template list would split it in two.
Q_DECLARE_METATYPE(Values)

namespace {
// Byte n holds 0x11 times n + 1, so an expected value shows which bytes were picked and where they
// landed. For example, 0x2211 has byte 0 in the low half and byte 1 in the high half.
const TestBytes kDefaultBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
}

// Qt Test runs each _data slot first, then calls the slot of the same name once per row. Accepted
// lists are compared by the values they give for kDefaultBytes, refused ones by the exact message.
class ArgumentsTest : public QObject
{
    Q_OBJECT
private slots:
    void values_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<Values>("values");
        QTest::newRow("default") << QByteArray("b0 b1 b2 b3 b4 b5 b6 b7")
                                 << Values{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        // Values{} is zero in all eight places, so the row also states that slots without an
        // argument read as 0. Shorter initialisers further down rely on the same filling.
        QTest::newRow("empty") << QByteArray("") << Values{};
        QTest::newRow("blanks only") << QByteArray("    ") << Values{};
        QTest::newRow("one argument") << QByteArray("b0") << Values{0x11};
        QTest::newRow("reversed") << QByteArray("b7 b6") << Values{0x88, 0x77};
        // Digits 8 and 9 are accepted although there are eight test bytes, numbered 0 to 7. They
        // read as 0 and still take up a slot, so b1 lands in the third one.
        QTest::newRow("byte 8 and 9 read 0") << QByteArray("b8 b9 b1") << Values{0, 0, 0x22};
        QTest::newRow("w first digit low") << QByteArray("w01 w10") << Values{0x2211, 0x1122};
        // In w90 the first digit picks the low half, which is 0 for byte 9, and byte 0 gives the
        // high half: 0x1100.
        QTest::newRow("w with byte 9") << QByteArray("w90 w09") << Values{0x1100, 0x0011};
        QTest::newRow("i first digit low")
            << QByteArray("i0123 i3210") << Values{0x44332211, 0x11223344};
        QTest::newRow("i top bit set") << QByteArray("i4567") << Values{0x88776655u};
        // From the low end upwards the digits give 0x00 (byte 8), 0x11 (byte 0), 0x00 (byte 9) and
        // 0x22 (byte 1), which makes 0x22001100.
        QTest::newRow("i with 8 and 9") << QByteArray("i8091") << Values{0x22001100u};
        QTest::newRow("repeated byte") << QByteArray("i0000") << Values{0x11111111u};
        QTest::newRow("mixed kinds")
            << QByteArray("b0 w12 i3456") << Values{0x11, 0x3322, 0x77665544u};
        QTest::newRow("blank runs and ends") << QByteArray("   b0    b1  ") << Values{0x11, 0x22};
    }
    void values()
    {
        QFETCH(QByteArray, list);
        QFETCH(Values, values);
        const auto parsed = ParseArguments(list.toStdString());
        // Checked before the values, so that a refused list fails with its own message instead of
        // a puzzling difference in slots.
        QVERIFY2(parsed.ok(), parsed.error.c_str());
        QCOMPARE(SlotValues(parsed.argumentSlots, kDefaultBytes), values);
    }

    void faults_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("other letter") << QByteArray("x1") << QByteArray("Error char in arg");
        QTest::newRow("capital B") << QByteArray("B1") << QByteArray("Error char in arg");
        QTest::newRow("tab") << QByteArray("b0\tb1") << QByteArray("Error char in arg");
        QTest::newRow("comma") << QByteArray("b0,b1") << QByteArray("Error char in arg");
        // The lone b is too short and comes first, yet the x is reported: characters are checked
        // over the whole list before any argument is judged.
        QTest::newRow("bad char after bad arg")
            << QByteArray("b b1 x") << QByteArray("Error char in arg");
        // The explicit length keeps the NUL in the row. Without it the array would end at the NUL
        // and the list would be a valid b0.
        QTest::newRow("NUL byte") << QByteArray("b0\0", 3) << QByteArray("Error char in arg");
        QTest::newRow("high byte") << QByteArray("b0 \xE1") << QByteArray("Error char in arg");
        QTest::newRow("b alone") << QByteArray("b") << QByteArray("Error len arg < 2");
        // Length is judged before the type letter, so a single digit counts as too short and not
        // as an unknown type. The row with 01 is long enough to reach the type check.
        QTest::newRow("digit alone") << QByteArray("b0 1") << QByteArray("Error len arg < 2");
        QTest::newRow("b12") << QByteArray("b12") << QByteArray("Error len for b");
        QTest::newRow("bb") << QByteArray("bb") << QByteArray("Error bytenum for b");
        QTest::newRow("length before digits for b")
            << QByteArray("bbb") << QByteArray("Error len for b");
        QTest::newRow("w1") << QByteArray("w1") << QByteArray("Error len for w");
        QTest::newRow("w1234") << QByteArray("w1234") << QByteArray("Error len for w");
        QTest::newRow("wb1") << QByteArray("wb1") << QByteArray("Error bytenum 1 for w");
        QTest::newRow("w1b") << QByteArray("w1b") << QByteArray("Error bytenum 2 for w");
        QTest::newRow("wbb reports first")
            << QByteArray("wbb") << QByteArray("Error bytenum 1 for w");
        QTest::newRow("i123") << QByteArray("i123") << QByteArray("Error len for i");
        QTest::newRow("i123456") << QByteArray("i123456") << QByteArray("Error len for i");
        QTest::newRow("ib123") << QByteArray("ib123") << QByteArray("Error bytenum 1 for i");
        QTest::newRow("i1b23") << QByteArray("i1b23") << QByteArray("Error bytenum 2 for i");
        QTest::newRow("i12b3") << QByteArray("i12b3") << QByteArray("Error bytenum 3 for i");
        QTest::newRow("i123b") << QByteArray("i123b") << QByteArray("Error bytenum 4 for i");
        // Digit places 2, 3 and 4 all hold a letter; the lowest bad place is the one named.
        QTest::newRow("i1bbb reports first")
            << QByteArray("i1bbb") << QByteArray("Error bytenum 2 for i");
        QTest::newRow("digit first") << QByteArray("01") << QByteArray("Error unknown type");
        QTest::newRow("fault in later argument")
            << QByteArray("b0 w12 i12") << QByteArray("Error len for i");
        QTest::newRow("first fault wins") << QByteArray("b12 w1") << QByteArray("Error len for b");
        QTest::newRow("ninth argument")
            << QByteArray("b0 b1 b2 b3 b4 b5 b6 b7 b0") << QByteArray("Error args count > 8");
        // The eighth argument, b77, is faulty and a ninth follows. The length fault wins, so
        // arguments are judged in order and not counted up front.
        QTest::newRow("fault before ninth")
            << QByteArray("b0 b1 b2 b3 b4 b5 b6 b77 b0") << QByteArray("Error len for b");
        QTest::newRow("ninth is reported before its own fault")
            << QByteArray("b0 b1 b2 b3 b4 b5 b6 b7 bb") << QByteArray("Error args count > 8");
    }
    void faults()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, message);
        // Pointer and size together carry the NUL of the "NUL byte" row into the string; from the
        // pointer alone it would stop in front of it.
        const auto parsed = ParseArguments(std::string(list.constData(), std::size_t(list.size())));
        QCOMPARE(QByteArray::fromStdString(parsed.error), message);
    }

    // Eight blank-separated arguments fill all slots; extra blanks must not count as arguments.
    void eightWithManyBlanksAreAccepted()
    {
        const auto parsed = ParseArguments("  b0  b1  b2  b3  b4  b5  b6  b7  ");
        QVERIFY2(parsed.ok(), parsed.error.c_str());
        QCOMPARE(SlotValues(parsed.argumentSlots, kDefaultBytes),
                 (Values{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    }
};

// The appless main creates no application object, which suffices for tests without an event loop.
// The moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(ArgumentsTest)
#include "arguments_test.moc"
