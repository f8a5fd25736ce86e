// The ANSI code page (Windows-1251 off Windows): texts typed into the window must survive
// the trip to bytes and back, and characters it cannot hold must be reported, not lost
// silently.
#include "core/codepage.h"

#include <QtTest>

using vantrel::fitsAnsi;
using vantrel::fromAnsi;
using vantrel::toAnsi;

// Known texts are checked against fixed bytes, then the single bytes 1 to 255 are taken through
// both directions, and last come the characters that have to be replaced and reported.
class CodepageTest : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QString("No Card\\r\\n") << QByteArray("No Card\\r\\n");
        QTest::newRow("cyrillic") << QString::fromUtf8("Карта убрана")
                                  << QByteArray("\xCA\xE0\xF0\xF2\xE0 \xF3\xE1\xF0\xE0\xED\xE0");
        QTest::newRow("yo and Yo") << QString::fromUtf8("ёЁ") << QByteArray("\xB8\xA8");
        QTest::newRow("euro, numero, nbsp")
            << QString::fromUtf8("€№\u00A0") << QByteArray("\x88\xB9\xA0");
        QTest::newRow("ukrainian") << QString::fromUtf8("ґЄії") << QByteArray("\xB4\xAA\xB3\xBF");
        // The length is given because these are raw control characters; all three must pass
        // through with their values unchanged.
        QTest::newRow("control bytes")
            << QString::fromLatin1("\x01\t\x7F", 3) << QByteArray("\x01\t\x7F");
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Starts out as the wrong answer, so the test fails if toAnsi leaves the flag untouched.
        // The test of unmappable characters starts with true for the same reason.
        bool lossless = false;
        const std::string ansi = toAnsi(text.toStdU16String(), &lossless);
        QVERIFY(lossless);
        QCOMPARE(QByteArray::fromStdString(ansi), bytes);
        QCOMPARE(QString::fromStdU16String(fromAnsi(ansi)), text);
    }

    void everyDefinedByteRoundTrips()
    {
        // The loop variable is an int because a byte-sized one would wrap before reaching 256 and
        // never end the loop.
        for (int b = 1; b < 256; ++b) {
            const std::string one(1, char(b));
            const std::u16string u = fromAnsi(one);
            QCOMPARE(u.size(), std::size_t(1));
            if (b == 0x98) { // the one byte Windows-1251 leaves undefined
                // There is no way back for this byte: U+FFFD turns into a question mark, as a row
                // further down shows. Hence the continue before the return trip.
                QCOMPARE(u[0], char16_t(0xFFFD));
                continue;
            }
            QCOMPARE(toAnsi(u), one);
        }
    }

    void unmappableCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("latin") << QString::fromUtf8("é") << QByteArray("?");
        QTest::newRow("cjk amid ascii") << QString::fromUtf8("a中b") << QByteArray("a?b");
        // The emoji takes two 16-bit units in UTF-16 but must give one question mark, so x and y
        // end up with a single byte between them.
        QTest::newRow("surrogate pair is one character")
            << QString::fromUtf8("x😀y") << QByteArray("x?y");
        QTest::newRow("replacement char") << QString(QChar(0xFFFD)) << QByteArray("?");
    }
    void unmappableCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        bool lossless = true;
        QCOMPARE(QByteArray::fromStdString(toAnsi(text.toStdU16String(), &lossless)), bytes);
        QVERIFY(!lossless);
        // fitsAnsi has to agree with the flag from toAnsi; otherwise a caller that asks first
        // would be told that a text fits and then lose characters.
        QVERIFY(!fitsAnsi(text.toStdU16String()));
    }
};

QTEST_APPLESS_MAIN(CodepageTest)
#include "codepage_test.moc"
