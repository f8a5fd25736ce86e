// Escape decoding of format strings and no-card texts: which backslash sequences are
// escapes, how many characters a \x takes, and that a decoded NUL ends the text.
#include "core/escapes.h"

#include <QtTest>

using vantrel::DecodeEscapes;

// Runs DecodeEscapes on typed texts and compares the decoded bytes exactly. The table covers a
// single left-to-right pass: known escapes shrink to one character, unknown ones keep their
// backslash, and \x reads up to two hex digits. A separate test covers a NUL already in the input,
// because the rows are built from C strings, which cannot hold one.
class EscapesTest : public QObject
{
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("decoded");
        // Rows are written with raw string literals: a backslash in `typed` is the character.
        auto row = [](const char* name, const char* typed, const QByteArray& decoded) {
            QTest::newRow(name) << QByteArray(typed) << decoded;
        };
        row("empty", "", "");
        row("plain text", "No Card", "No Card");
        row("default no-card", R"(No Card\r\n)", "No Card\r\n");
        row("default format tail", R"(%02X\r\n)", "%02X\r\n");
        row("backslash pair", R"(a\\b)", "a\\b");
        row("tab", R"(\t)", "\t");
        row("double backslash then n", R"(\\n)", "\\n");
        // The first two backslashes make one, and the third then pairs with n to give a line feed.
        row("triple backslash then n", R"(\\\n)", "\\\n");
        row("unknown escape kept", R"(\q)", "\\q");
        row("capital N is no escape", R"(\N)", "\\N");
        row("quote is no escape", R"(\")", "\\\"");
        row("octal is no escape", R"(\101)", "\\101");
        row("lone backslash at end", R"(abc\)", "abc\\");
        row("only a backslash", R"(\)", "\\");
        row("unknown escape then real one", R"(\q\n)", "\\q\n");
        row("hex two digits", R"(\x41)", "A");
        row("hex lower case", R"(\x4a)", "J");
        row("hex upper case", R"(\x4A)", "J");
        row("hex capital X is no escape", R"(\X41)", "\\X41");
        row("hex takes only two", R"(\x4142)", QByteArray("A42"));
        row("hex one digit at end", R"(\x4)", "\x04");
        // The 4 alone gives the value 04, and the G that ended the number is consumed with it, so
        // only the exclamation mark follows.
        row("hex one digit then non-digit", R"(\x4G!)", QByteArray("\x04!"));
        row("hex high byte", R"(\xFF)", "\xFF");
        row("hex percent", R"(\x25d)", "%d");
        // Without a digit the value is 0, and that NUL ends the text, dropping the 4b as well.
        row("hex no digit is NUL", R"(a\xG4b)", "a");
        row("hex nothing after x", R"(a\x)", "a");
        row("hex NUL ends the text", R"(ab\x00cd)", "ab");
        // The backslash produced by \x5c is output and not looked at again, so the n after it
        // stays a letter.
        row("hex backslash", R"(\x5cn)", "\\n");
        row("hex blank is not a digit", R"(\x 1)", "");
        row("hex sign is not a digit", R"(\x-1)", "");
        row("cyrillic bytes pass", "\xCA\xE0\xF0\xF2\xE0", "\xCA\xE0\xF0\xF2\xE0");
        row("control bytes pass", "\x01\x7F\t", "\x01\x7F\t");
    }
    void decode()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, decoded);
        const std::string out = DecodeEscapes(typed.toStdString());
        QCOMPARE(QByteArray::fromStdString(out), decoded);
        // Holds because an escape yields at most one character and other characters are copied one
        // for one.
        QVERIFY(out.size() <= std::size_t(typed.size()));
    }

    void nulInInputEndsText()
    {
        // The length 5 keeps the NUL and cd in the input; without it the string would be just ab.
        const std::string in("ab\0cd", 5);
        QCOMPARE(QByteArray::fromStdString(DecodeEscapes(in)), QByteArray("ab"));
    }
};

QTEST_APPLESS_MAIN(EscapesTest)
#include "escapes_test.moc"
