// Reading the eight test bytes from the test-data field: groups split at blanks, each read
// as scanf's "%X" would, so a half-filled field shifts the groups after the gap.
#include "core/test_bytes.h"

#include <QtTest>

#include <cstdio>
#include <random>

using vantrel::ReadHexByte;
using vantrel::ReadTestBytes;
using vantrel::StrictTestDataText;
using vantrel::TestBytes;

// QtTest can hold a TestBytes in a data column and fetch it back only if the type is known to Qt's
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TestBytes)

class TestBytesTest : public QObject
{
    Q_OBJECT
private slots:
    void field_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<TestBytes>("bytes");
        QTest::newRow("default") << QByteArray("11 22 33 44 55 66 77 88")
                                 << TestBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        QTest::newRow("letters") << QByteArray("AB CD EF 0A FF 00 9C DE")
                                 << TestBytes{0xAB, 0xCD, 0xEF, 0x0A, 0xFF, 0x00, 0x9C, 0xDE};
        QTest::newRow("lower case") << QByteArray("ab cd ef 0a ff 00 9c de")
                                    << TestBytes{0xAB, 0xCD, 0xEF, 0x0A, 0xFF, 0x00, 0x9C, 0xDE};
        // Two blanks in a row enclose an empty group, which reads as 00. The groups are then 1,
        // empty, 22 and so on up to 77, and the 88 falls off the end.
        QTest::newRow("half-filled group shifts")
            << QByteArray("1  22 33 44 55 66 77 88")
            << TestBytes{0x01, 0x00, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        QTest::newRow("single digit then blank keeps place")
            << QByteArray("1  2 33 44 55 66 77 88")
            << TestBytes{0x01, 0x00, 0x02, 0x33, 0x44, 0x55, 0x66, 0x77};
        // A leading blank makes the first group empty, so 1 lands in the second byte and 88 is
        // lost.
        QTest::newRow("blank first in group")
            << QByteArray(" 1 22 33 44 55 66 77 88")
            << TestBytes{0x00, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        QTest::newRow("last group half-filled")
            << QByteArray("11 22 33 44 55 66 77 8 ")
            << TestBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08};
        // The last group differs from the others: splitting at this second blank too would leave
        // the eighth group empty and give 00. The expected 08 fits reading all that follows the
        // seventh separating blank as one group, " 8", whose leading blank is passed over.
        QTest::newRow("last group leading blank")
            << QByteArray("11 22 33 44 55 66 77  8")
            << TestBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08};
        QTest::newRow("empty field") << QByteArray("                       ") << TestBytes{};
        QTest::newRow("empty text") << QByteArray("") << TestBytes{};
        // Reading stops at the first character that is no hex digit: "1G" gives 01, while "G1" has
        // no digit before the stop and gives 00.
        QTest::newRow("non-hex letters")
            << QByteArray("GG ZZ 1G G1 11 22 33 44")
            << TestBytes{0x00, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44};
        // Groups that are not there give 00, the same as empty ones.
        QTest::newRow("fewer blanks than groups")
            << QByteArray("11 22") << TestBytes{0x11, 0x22, 0, 0, 0, 0, 0, 0};
        QTest::newRow("over-long text")
            << QByteArray("11 22 33 44 55 66 77 88 99 AA")
            << TestBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    }
    void field()
    {
        QFETCH(QByteArray, text);
        QFETCH(TestBytes, bytes);
        QCOMPARE(ReadTestBytes(text.toStdString()), bytes);
    }

    void token_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("byte");
        QTest::newRow("two digits") << QByteArray("7f") << 0x7F;
        // The whole run is read as 0x12345 and only its low byte, 0x45, is kept.
        QTest::newRow("longer run keeps low byte") << QByteArray("12345") << 0x45;
        QTest::newRow("leading white space") << QByteArray(" \t5") << 0x05;
        QTest::newRow("0x prefix") << QByteArray("0x1F") << 0x1F;
        QTest::newRow("0x without digits") << QByteArray("0xZ") << 0x00;
        // The value is negated as an unsigned number, which gives all one bits, and the low byte
        // of that is 0xFF.
        QTest::newRow("minus negates") << QByteArray("-1") << 0xFF;
        QTest::newRow("plus") << QByteArray("+2") << 0x02;
        QTest::newRow("sign alone") << QByteArray("-") << 0x00;
        // The eighteen digits do not fit in 64 bits. The value sticks at the largest one, so the
        // low byte is 0xFF and not the 00 that the last two digits would suggest.
        QTest::newRow("overflow saturates") << QByteArray("FFFFFFFFFFFFFFFF00") << 0xFF;
        QTest::newRow("no number") << QByteArray("_1") << 0x00;
    }
    void token()
    {
        QFETCH(QByteArray, token);
        QFETCH(int, byte);
        QCOMPARE(int(ReadHexByte(token.toStdString())), byte);
    }

    // Random tokens against the C library's own "%X", the rule the field is read by.
    void tokenMatchesScanf()
    {
        // The fixed seed repeats the same tokens on every run with the same standard library, so a
        // failure can be reproduced.
        std::mt19937 rng(20261214);
        // Besides digits of both cases there are x and X for prefixes, signs, white space, and g,
        // G and the underscore, which end a number.
        const std::string alphabet = "0123456789abcdefABCDEFxXgG+- \t_";
        for (int n = 0; n < 20000; ++n) {
            std::string token;
            // Most tokens have up to 6 characters, so that signs and prefixes often decide the
            // result. Every fiftieth may have up to 24, enough to overflow. Length 0 occurs as
            // well.
            const int len = std::uniform_int_distribution<int>(0, n % 50 == 0 ? 24 : 6)(rng);
            for (int k = 0; k < len; ++k)
                token.push_back(alphabet[std::uniform_int_distribution<std::size_t>(
                    0, alphabet.size() - 1)(rng)]);
            unsigned int expected = 0;
            // sscanf returns 0 when nothing matches and EOF for an empty token; both count as the
            // byte 00.
            if (std::sscanf(token.c_str(), "%X", &expected) != 1)
                expected = 0;
            QVERIFY2(ReadHexByte(token) == (expected & 0xFFu), token.c_str());
        }
    }

    // Typed on a command line: eight whole pairs or nothing, never a shifted byte.
    void strict_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("text"); // empty: refused
        QTest::newRow("pairs with blanks")
            << QByteArray("11 22 33 44 55 66 77 88") << QByteArray("11 22 33 44 55 66 77 88");
        // Blanks between pairs are optional on input, but the accepted text is written with
        // exactly one between each two.
        QTest::newRow("pairs run together")
            << QByteArray("0102030405060708") << QByteArray("01 02 03 04 05 06 07 08");
        // Wide gaps shrink to one blank and "ef0a" is parted, while the letters keep the case they
        // were typed in.
        QTest::newRow("some blanks, several wide")
            << QByteArray("ab  CD ef0a FF 00 9c de") << QByteArray("ab CD ef 0a FF 00 9c de");
        QTest::newRow("lone digits") << QByteArray("1 2 3") << QByteArray();
        // The sixteen digits would be enough for eight bytes, so counting digits is not a
        // sufficient check: a pair may not reach across a blank.
        QTest::newRow("a lone digit among pairs")
            << QByteArray("1 22 33 44 55 66 77 88 9") << QByteArray();
        QTest::newRow("seven pairs") << QByteArray("11 22 33 44 55 66 77") << QByteArray();
        QTest::newRow("nine pairs") << QByteArray("11 22 33 44 55 66 77 88 99") << QByteArray();
        // Blanks are accepted between pairs only, not before the first or after the last.
        QTest::newRow("blank first") << QByteArray(" 11 22 33 44 55 66 77 88") << QByteArray();
        QTest::newRow("blank last") << QByteArray("11 22 33 44 55 66 77 88 ") << QByteArray();
        QTest::newRow("not hexadecimal") << QByteArray("11 22 33 44 55 66 77 8G") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void strict()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, text);
        const auto read =
            StrictTestDataText(std::string_view(given.constData(), std::size_t(given.size())));
        // An empty expected text can stand for a refusal because an accepted text has eight pairs
        // and is never empty.
        QCOMPARE(read.has_value(), !text.isEmpty());
        if (read)
            QCOMPARE(QByteArray::fromStdString(*read), text);
    }
};

QTEST_APPLESS_MAIN(TestBytesTest)
#include "test_bytes_test.moc"
