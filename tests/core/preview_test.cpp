// The whole preview: test bytes, argument list, format and no-card text in, the text of the
// result box out. Error texts replace the whole result.
#include "core/preview.h"

#include <QtTest>

#include <cstdio>
#include <random>
#include <set>

using vantrel::EvaluatePreview;

namespace {

// Restated here rather than taken from the code under test.
const QByteArray kFormat = R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)";
const QByteArray kArgs = "b0 b1 b2 b3 b4 b5 b6 b7";
const QByteArray kNoCard = R"(No Card\r\n)";
// Byte n is 0x11 times n + 1, so each position can be told by its value: b0 is 11 and b7 is 88.
const QByteArray kTestData = "11 22 33 44 55 66 77 88";

std::string s(const QByteArray& b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

QByteArray preview(const QByteArray& data, const QByteArray& format, const QByteArray& args,
                   const QByteArray& noCard)
{
    return QByteArray::fromStdString(EvaluatePreview(s(data), s(format), s(args), s(noCard)));
}

const std::set<QByteArray> kErrorTexts = {"Error char in arg",
                                          "Error len arg < 2",
                                          "Error len for b",
                                          "Error bytenum for b",
                                          "Error len for w",
                                          "Error bytenum 1 for w",
                                          "Error bytenum 2 for w",
                                          "Error len for i",
                                          "Error bytenum 1 for i",
                                          "Error bytenum 2 for i",
                                          "Error bytenum 3 for i",
                                          "Error bytenum 4 for i",
                                          "Error unknown type",
                                          "Error args count > 8",
                                          "Error len format > 255",
                                          "Error len args > 255",
                                          "Error len no card > 255",
                                          "Error format: unknown conversion",
                                          "Error format: % at end",
                                          "Error format: %% with flags",
                                          "Error format: positional not allowed",
                                          "Error format: more than 8 values",
                                          "Error format: width > 255",
                                          "Error format: precision > 255"};

// The listed texts must match whole. The one with a varying part names the conversion, as in
// "Error format: %s not allowed" (28 characters); the limit of 40 keeps a long shown text from
// passing for it.
bool isErrorText(const QByteArray& text)
{
    if (kErrorTexts.count(text))
        return true;
    return text.startsWith("Error format: %") && text.endsWith(" not allowed") && text.size() < 40;
}

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void evaluate_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QByteArray>("noCard");
        QTest::addColumn<QByteArray>("shown");
        auto row = [](const char* name, const QByteArray& data, const QByteArray& format,
                      const QByteArray& args, const QByteArray& noCard, const QByteArray& shown) {
            QTest::newRow(name) << data << format << args << noCard << shown;
        };
        row("defaults", kTestData, kFormat, kArgs, kNoCard,
            "11 22 33 44 55 66 77 88\r\nNo Card\r\n");
        row("empty arguments give zeros", kTestData, kFormat, "", kNoCard,
            "00 00 00 00 00 00 00 00\r\nNo Card\r\n");
        row("fewer arguments than conversions", kTestData, kFormat, "b0", kNoCard,
            "11 00 00 00 00 00 00 00\r\nNo Card\r\n");
        row("w01 as %u", kTestData, "%u", "w01", "", "8721");
        row("i3210 as %u", kTestData, "%u", "i3210", "", "287454020");
        row("i4567 as %d", kTestData, "%d", "i4567", "", "-2005440939");
        row("i4567 as %u", kTestData, "%u", "i4567", "", "2289526357");
        row("b8 b9 read 0", kTestData, "%d %d", "b8 b9", "", "0 0");
        row("blanks around arguments", kTestData, "%X %X", "   b0    b1   ", "", "11 22");
        row("empty format shows no-card", kTestData, "", kArgs, kNoCard, "No Card\r\n");
        row("percent sign", kTestData, "100%%", "", "", "100%");
        row("hex escape", kTestData, R"(\x41)", "", "", "A");
        row("hex escape one digit at end", kTestData, R"(\x4)", "", "", "\x04");
        row("hex NUL ends format only", kTestData, R"(ab\x00cd)", "", "NC", "abNC");
        row("unknown escape kept", kTestData, R"(\q)", "", "", "\\q");
        row("backslash at end kept", kTestData, R"(x\)", "", R"(y\)", "x\\y\\");
        row("%c of 0 ends the shown text", kTestData, "A%cB", "b8", kNoCard, "A");
        row("%c of a byte", kTestData, "%c%c", "w01 b0", "", "\x11\x11");
        row("decoded percent formats", kTestData, R"(\x25d)", "b1", "", "34");
        row("no-card is not formatted", kTestData, "", "", R"(100%d\t)", "100%d\t");
        row("no-card decoded", kTestData, "", "", R"(\x41\\n)", "A\\n");
        row("half-filled test data", "1  22 33 44 55 66 77 88", kFormat, kArgs, "",
            "01 00 22 33 44 55 66 77\r\n");
        row("test data with blanks only", "                       ", "%X", "i0123", "", "0");
        row("unreadable test data reads 0", "GG 22 33 44 55 66 77 88", "%X", "b0", "", "0");
        row("cyrillic passes", kTestData, "\xCA%X", "b0", "\xE0",
            "\xCA"
            "11\xE0");
        row("format of exactly 255", kTestData, QByteArray(255, 'a'), "", "", QByteArray(255, 'a'));
        row("no-card of exactly 255", kTestData, "", "", QByteArray(255, 'z'),
            QByteArray(255, 'z'));
        row("widest field", kTestData, "%255X", "b0", "", QByteArray(253, ' ') + "11");
        row("255 percent signs end on a lone one", kTestData, QByteArray(255, '%'), "", "",
            "Error format: % at end");
        row("254 percent signs", kTestData, QByteArray(254, '%'), "", "", QByteArray(127, '%'));
        row("255 backslashes", kTestData, QByteArray(255, '\\'), "", "", QByteArray(128, '\\'));
        row("10000-digit test data saturates", QByteArray(10000, 'F'), "%X %X", "b0 b1", "",
            "FF 0");
        row("10000 blanks of test data", QByteArray(10000, ' '), "%X", "i0123", "", "0");
        row("10000 percent signs", kTestData, QByteArray(10000, '%'), "", "",
            "Error len format > 255");
        row("10000 control bytes as arguments", kTestData, "", QByteArray(10000, '\x01'), "",
            "Error len args > 255");
        row("10000 backslashes as no-card", kTestData, "", "", QByteArray(10000, '\\'),
            "Error len no card > 255");
        // Argument faults come before anything of the format, and replace the whole result.
        row("argument fault hides format", kTestData, "%s", "bb", kNoCard, "Error bytenum for b");
        row("format fault hides no-card", kTestData, "%d %s", "b0", kNoCard,
            "Error format: %s not allowed");
        row("format too long", kTestData, QByteArray(256, 'a'), kArgs, kNoCard,
            "Error len format > 255");
        row("arguments too long", kTestData, kFormat, QByteArray(256, ' '), kNoCard,
            "Error len args > 255");
        row("no-card too long", kTestData, kFormat, kArgs, QByteArray(256, 'n'),
            "Error len no card > 255");
        row("length before arguments", kTestData, kFormat, QByteArray(300, 'x'), kNoCard,
            "Error len args > 255");
    }
    void evaluate()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, args);
        QFETCH(QByteArray, noCard);
        QFETCH(QByteArray, shown);
        QCOMPARE(preview(data, format, args, noCard), shown);
    }

    // Every argument fault reaches the result box as its exact text, and nothing else.
    void argumentFaults_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("x1") << QByteArray("x1") << QByteArray("Error char in arg");
        QTest::newRow("B1") << QByteArray("B1") << QByteArray("Error char in arg");
        QTest::newRow("b") << QByteArray("b") << QByteArray("Error len arg < 2");
        QTest::newRow("b12") << QByteArray("b12") << QByteArray("Error len for b");
        // The second b is an allowed character, so the fault is found only where a digit is
        // expected.
        QTest::newRow("bb") << QByteArray("bb") << QByteArray("Error bytenum for b");
        QTest::newRow("w0") << QByteArray("w0") << QByteArray("Error len for w");
        QTest::newRow("wi1") << QByteArray("wi1") << QByteArray("Error bytenum 1 for w");
        QTest::newRow("w1b") << QByteArray("w1b") << QByteArray("Error bytenum 2 for w");
        QTest::newRow("i12") << QByteArray("i12") << QByteArray("Error len for i");
        QTest::newRow("iw123") << QByteArray("iw123") << QByteArray("Error bytenum 1 for i");
        QTest::newRow("i1w23") << QByteArray("i1w23") << QByteArray("Error bytenum 2 for i");
        QTest::newRow("i12w3") << QByteArray("i12w3") << QByteArray("Error bytenum 3 for i");
        QTest::newRow("i123w") << QByteArray("i123w") << QByteArray("Error bytenum 4 for i");
        // Digits are allowed characters too, so this passes the character check and fails on the
        // type.
        QTest::newRow("01") << QByteArray("01") << QByteArray("Error unknown type");
        QTest::newRow("nine") << QByteArray("b0 b1 b2 b3 b4 b5 b6 b7 b8")
                              << QByteArray("Error args count > 8");
    }
    void argumentFaults()
    {
        QFETCH(QByteArray, args);
        QFETCH(QByteArray, shown);
        QCOMPARE(preview(kTestData, kFormat, args, kNoCard), shown);
    }

    // Hostile input in every field: huge, full of control bytes, backslashes and percent
    // signs. The result is always bounded, never holds a NUL, and is either a known error
    // text or exactly what printf makes of the decoded format followed by the no-card text.
    void hostileInputIsSafe()
    {
        // A fixed seed repeats the same inputs on each run with the same standard library, so a
        // failure can be reproduced.
        std::mt19937 rng(7741);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        const QByteArray alphabet = QByteArray(
            "%%%\\\\\\x0123456789-+ #.*$hlLqjztdiuoxXcspnfeg bwi\t\r\n\x01\x7F\xFF\xE0", 52);
        auto garbage = [&](int len) {
            QByteArray b;
            for (int k = 0; k < len; ++k)
                b.push_back(alphabet[pick(int(alphabet.size()))]);
            return b;
        };
        for (int n = 0; n < 5000; ++n) {
            // One round in a hundred goes up to 10000 characters, past the 255 limits; the others
            // stay at 40 or less and so get beyond the length checks.
            const int maxLen = n % 100 == 0 ? 10000 : 40;
            const QByteArray format = garbage(pick(maxLen + 1));
            // Argument faults hide the format, so about half of the rounds use a list without
            // faults; otherwise few formats would be reached.
            const QByteArray args = pick(2) ? garbage(pick(12)) : QByteArray("b0 w12 i3456");
            const QByteArray noCard = garbage(pick(maxLen + 1));
            const QByteArray data = pick(4) ? kTestData : garbage(pick(maxLen + 1));
            const QByteArray shown = preview(data, format, args, noCard);
            // Eight fields of width 255 are 2040 characters; with 255 more from the format and 255
            // from the no-card text, the result stays well below the limit.
            QVERIFY(shown.size() < 4096);
            QVERIFY(!shown.contains('\0'));
            if (shown.startsWith("Error "))
                QVERIFY2(isErrorText(shown), shown.constData());
        }
    }

    // An accepted format must be exactly what snprintf writes with the same values; a
    // format wrongly accepted as safe (a %s, a ninth value) would crash or differ here.
    void acceptedFormatsMatchPrintf()
    {
        std::mt19937 rng(99);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // No backslash here: preview would decode it while snprintf would see it raw, and the two
        // texts would differ for no fault. Percent signs are repeated, so they come up more often.
        const QByteArray alphabet = "%%%%-+ #0123.*hlLdiuxXcsnpfa$ A";
        for (int n = 0; n < 20000; ++n) {
            QByteArray format;
            for (int k = pick(12); k > 0; --k)
                format.push_back(alphabet[pick(int(alphabet.size()))]);
            // b0..b7 of bytes chosen to make every value distinct and some negative.
            const QByteArray data = "F1 02 83 04 85 06 07 88";
            // The first digit is the lowest byte: i0123 gives 0x048302F1 and w23 gives 0x0483. All
            // eight values are filled, and with an empty no-card text the result is the formatted
            // text alone.
            const QByteArray shown = preview(data, format, "i0123 b1 w23 i7654 b4 b5 b6 b7", "");
            // Only formats that preview accepts go on to snprintf, which has no checks of its own:
            // a wrong type or a ninth value there is undefined behaviour.
            if (isErrorText(shown))
                continue;
            const int v[8] = {
                int(0x048302F1u), 0x02, 0x0483, int(0x85040788u), 0x85, 0x06, 0x07, 0x88};
            char buf[4096];
            const int len = std::snprintf(buf, sizeof buf, format.constData(), v[0], v[1], v[2],
                                          v[3], v[4], v[5], v[6], v[7]);
            // snprintf gives the full length even if it had to cut. The array below relies on a
            // length less than the buffer, which holds because a format has at most 11 characters
            // here and widths end at 255.
            QVERIFY2(len >= 0, format.constData());
            QByteArray expected(buf, len);
            if (expected.contains('\0'))
                expected.truncate(expected.indexOf('\0'));
            QCOMPARE(shown, expected);
        }
    }
};

QTEST_APPLESS_MAIN(PreviewTest)
#include "preview_test.moc"
