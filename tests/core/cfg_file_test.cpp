// CFG settings files: the exact bytes written, what reads back, which files load and
// which are refused. Golden lines are written out here, not taken from the codec.
#include "core/cfg_file.h"

#include <QtTest>

using vantrel::CfgError;
using vantrel::CfgSettings;
using vantrel::decodeCfg;
using vantrel::encodeCfg;

// Holds encodeCfg and decodeCfg to fixed file bytes and to each other, with one table of rows for
// each question asked. Writing is compared byte by byte, the round trip sends settings through
// both functions, and the loading and refusal tables hand decodeCfg files in many shapes. Decoding
// gives a variant of settings or an error, so a test checks which one it holds before reading it.
// defaults() and kDefaultLine describe the same settings in two forms and must change together.
// Declaring the types to Qt's meta-type system lets them be table columns.
Q_DECLARE_METATYPE(CfgSettings)
Q_DECLARE_METATYPE(CfgError::Kind)

namespace {

// The settings of a freshly started window.
CfgSettings defaults()
{
    // The doubled backslashes leave the typed characters \r\n in the text, four of them, not a
    // line break. The other four formats and argument lists stay empty.
    CfgSettings s;
    s.formats[0] = u"%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n";
    s.arguments[0] = u"b0 b1 b2 b3 b4 b5 b6 b7";
    s.noCard = u"No Card\\r\\n";
    return s;
}

// Expects UTF-8, so the Cyrillic literals passed in depend on this source being compiled with
// UTF-8 narrow strings.
std::u16string u16(const char* utf8)
{
    return QString::fromUtf8(utf8).toStdU16String();
}

QByteArray bytes(const std::string& s)
{
    // The size is passed so that a zero byte does not end the copy early.
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string refusal(const vantrel::CfgDecodeResult& result)
{
    // get_if gives null when the result holds settings, and the message is then empty. QVERIFY2
    // may evaluate its message even when the check passes, so this has to work for both outcomes.
    const auto* error = std::get_if<CfgError>(&result);
    return error ? "refused: kind " + std::to_string(int(error->kind)) + " " + error->member
                 : std::string();
}

QString shown(const std::u16string& s)
{
    // A QString lets QCOMPARE print readable text on a mismatch, and the conversion goes by
    // length, so characters after a NUL are compared too.
    return QString::fromStdU16String(s);
}

void compareSettings(const CfgSettings& actual, const CfgSettings& expected)
{
    // A failing QCOMPARE returns from this helper only, not from the test that called it. Callers
    // therefore make it their last statement.
    QCOMPARE(actual.compatibilityMode, expected.compatibilityMode);
    // One index serves both lists, which relies on arguments having as many entries as formats.
    for (std::size_t k = 0; k < expected.formats.size(); ++k) {
        QCOMPARE(shown(actual.formats[k]), shown(expected.formats[k]));
        QCOMPARE(shown(actual.arguments[k]), shown(expected.arguments[k]));
    }
    QCOMPARE(shown(actual.noCard), shown(expected.noCard));
}

// In a raw literal \\r is two backslashes and an r, which JSON reads as one backslash and an r,
// matching defaults(). The line break is left out so that rows can add or omit it.
const char* const kDefaultLine =
    R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
    R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""],"no_card":"No Card\\r\\n"})";

} // namespace

// Qt Test runs each private slot as a test and fills its rows from the slot of the same name
// ending in _data, so the two must be renamed together.
class CfgFileTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultSettingsGiveTheKnownLine()
    {
        QCOMPARE(bytes(encodeCfg(defaults())), QByteArray(kDefaultLine) + "\r\n");
    }

    void writtenBytes_data()
    {
        QTest::addColumn<CfgSettings>("settings");
        QTest::addColumn<QByteArray>("file");

        // Each row copies s when it is streamed in, so the same variable can be altered for the
        // next row.
        CfgSettings s = defaults();
        s.noCard.clear();
        QTest::newRow("empty no-card text: no member")
            << s
            << QByteArray(
                   R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
                   R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""]})"
                   "\r\n");

        // Starts again from empty settings; otherwise the texts of defaults() would carry over
        // into this row.
        s = CfgSettings{};
        s.compatibilityMode = true;
        s.formats = {u"\"q\"", u"a\\b", u"", u"", u"x"};
        s.arguments = {u"b0\\", u"", u"", u"", u""};
        s.noCard = u16("Нет карты");
        QTest::newRow("quotes, backslashes and Cyrillic in the code page")
            << s
            << QByteArray(
                   "{\"q7_emulation\":\"1\",\"formats\":[\"\\\"q\\\"\",\"a\\\\b\",\"\",\"\",\"x\"],"
                   "\"arguments\":[\"b0\\\\\",\"\",\"\",\"\",\"\"],"
                   "\"no_card\":\"\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\"}\r\n");

        s = CfgSettings{};
        s.formats[1] = std::u16string(u"\t\r\n\x01", 4);
        // JSON does not require 7F to be escaped, so it is expected as the plain byte.
        s.noCard = std::u16string(u"\x7F", 1);
        QTest::newRow("control characters as JSON escapes")
            << s
            << QByteArray(R"({"q7_emulation":"0","formats":["","\t\r\n\u0001","","",""],)"
                          "\"arguments\":[\"\",\"\",\"\",\"\",\"\"],\"no_card\":\"\x7F\"}\r\n");

        s = CfgSettings{};
        // é is not in Windows-1251, and one such character moves the whole file to UTF-8: К, which
        // would have fitted as one byte, becomes D0 9A as well.
        s.noCard = u16("Карта é");
        QTest::newRow("outside the code page: UTF-8 with a mark")
            << s
            << QByteArray(
                   "\xEF\xBB\xBF{\"q7_emulation\":\"0\",\"formats\":[\"\",\"\",\"\",\"\",\"\"],"
                   "\"arguments\":[\"\",\"\",\"\",\"\",\"\"],"
                   "\"no_card\":\"\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0 \xC3\xA9\"}\r\n");

        s = CfgSettings{};
        // Half of a surrogate pair has no UTF-8 form, so EF BF BD stands in its place. The
        // original unit is lost, which is why this text cannot be a round-trip row.
        s.noCard = std::u16string(1, char16_t(0xD800));
        QTest::newRow("lone surrogate becomes U+FFFD")
            << s
            << QByteArray(
                   "\xEF\xBB\xBF{\"q7_emulation\":\"0\",\"formats\":[\"\",\"\",\"\",\"\",\"\"],"
                   "\"arguments\":[\"\",\"\",\"\",\"\",\"\"],\"no_card\":\"\xEF\xBF\xBD\"}\r\n");
    }
    void writtenBytes()
    {
        QFETCH(CfgSettings, settings);
        QFETCH(QByteArray, file);
        QCOMPARE(bytes(encodeCfg(settings)), file);
    }

    void roundTrip_data()
    {
        QTest::addColumn<CfgSettings>("settings");

        QTest::newRow("defaults") << defaults();

        CfgSettings s = defaults();
        s.formats[0] = u"say \"hi\" \\x41\\\\ %d\\r\\n";
        QTest::newRow("double quote and backslash in a format") << s;

        s = defaults();
        // ё, Ё and № lie outside the run C0 to FF that holds А to я in Windows-1251, so an offset
        // calculation alone would not map them.
        s.noCard = u16("Карта убрана\\r\\n ёЁ №");
        QTest::newRow("Cyrillic no-card text") << s;

        s = defaults();
        s.noCard.clear();
        QTest::newRow("empty no-card text") << s;

        s = CfgSettings{};
        s.compatibilityMode = true;
        // Each entry carries its own digit, so swapped or shifted entries would show up:
        // formats[2] is "%02X family 2" followed by a typed \n. Adding k to '0' gives a digit only
        // while k is below 10.
        for (int k = 0; k < 5; ++k) {
            s.formats[k] = u"%02X family " + std::u16string(1, char16_t(u'0' + k)) + u"\\n";
            s.arguments[k] = u"b" + std::u16string(1, char16_t(u'0' + k)) + u" w10 i3210";
        }
        s.noCard = u"gone";
        QTest::newRow("all five families, compatibility on") << s;

        s = defaults();
        s.arguments[2] = u"b0\\b1 \\\"\\";
        QTest::newRow("backslashes in an argument list") << s;

        s = defaults();
        // The count 9 is needed because of the NUL: without it the string would stop after 1F and
        // hold seven characters, losing the z.
        s.formats[3] = std::u16string(u"a\x01\tb\r\n\x1F\0z", 9);
        QTest::newRow("control characters and NUL") << s;

        s = defaults();
        // The emoji is two UTF-16 units but one four-byte UTF-8 sequence, so the encoder has to
        // join the pair and the decoder has to split it again.
        s.noCard = u16("Нет карты ✓ 😀 é");
        s.formats[4] = u16("€ is in the code page");
        QTest::newRow("characters outside the code page") << s;
    }
    void roundTrip()
    {
        QFETCH(CfgSettings, settings);
        // The encoded text is a temporary that is gone after this statement, so the result must
        // not point into it.
        const auto result = decodeCfg(encodeCfg(settings));
        QVERIFY2(std::holds_alternative<CfgSettings>(result), refusal(result).c_str());
        compareSettings(std::get<CfgSettings>(result), settings);
    }

    void loading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<CfgSettings>("expected");

        const CfgSettings d = defaults();
        // Base for rows whose file has no no_card member or sets a text of its own.
        CfgSettings noNoCard = d;
        noNoCard.noCard.clear();

        QTest::newRow("written by the tool") << QByteArray(kDefaultLine) + "\r\n" << d;
        QTest::newRow("no line break at the end") << QByteArray(kDefaultLine) << d;
        QTest::newRow("other spacing and member order")
            << QByteArray("\r\n  { \"no_card\" : \"No Card\\\\r\\\\n\",\r\n\t\"arguments\" : [ "
                          "\"b0 b1 b2 b3 b4 b5 b6 b7\" ,\"\",\"\",\"\",\"\" ] ,\n"
                          "  \"formats\":[\"%02X %02X %02X %02X %02X %02X %02X "
                          "%02X\\\\r\\\\n\",\"\",\"\",\"\",\"\"],\n"
                          "  \"q7_emulation\" : \"0\" }\n\n")
            << d;
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + kDefaultLine + "\r\n" << d;

        const QString line = QString::fromLatin1(kDefaultLine) + "\r\n";
        QByteArray le("\xFF\xFE");
        QByteArray be("\xFE\xFF");
        // Splits each UTF-16 unit into its low and high byte. The opening brace, 007B, becomes 7B
        // 00 in the little-endian file and 00 7B in the big-endian one.
        for (const QChar c : line) {
            le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        QTest::newRow("UTF-16 little-endian mark") << le << d;
        QTest::newRow("UTF-16 big-endian mark") << be << d;

        CfgSettings cyr = noNoCard;
        cyr.noCard = u16("Нет");
        // Stops just after the opening quote of no_card, so each row supplies the text bytes, the
        // closing quote and the brace.
        const QByteArray cyrBody =
            "{\"q7_emulation\":\"0\",\"formats\":[\"%02X %02X %02X %02X %02X %02X %02X "
            "%02X\\\\r\\\\n\",\"\",\"\",\"\",\"\"],"
            "\"arguments\":[\"b0 b1 b2 b3 b4 b5 b6 b7\",\"\",\"\",\"\",\"\"],\"no_card\":\"";
        // Нет is CD E5 F2 here and D0 9D D0 B5 D1 82 in the next row. Both must give the same
        // settings, with the mark announcing the UTF-8 form.
        QTest::newRow("code page bytes without a mark") << cyrBody + "\xCD\xE5\xF2\"}\r\n" << cyr;
        QTest::newRow("UTF-8 bytes with a mark")
            << "\xEF\xBB\xBF" + cyrBody + "\xD0\x9D\xD0\xB5\xD1\x82\"}\r\n"
            << cyr;
        CfgSettings broken = noNoCard;
        // D0 opens a two-byte sequence that FF cannot continue, FF is never valid in UTF-8, and 80
        // continues nothing. Decoding goes on after them, so the t survives and the file still
        // loads.
        broken.noCard = u"N\uFFFD\uFFFD\uFFFDt"; // one per bad byte
        QTest::newRow("malformed UTF-8 after a mark")
            << "\xEF\xBB\xBF" + cyrBody + "N\xD0\xFF\x80t\"}" << broken;

        // The counterpart of the encoder leaving out an empty text: if absence were an error, such
        // settings could not be read back.
        QTest::newRow("no no_card member: empty no-card text")
            << QByteArray(
                   R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
                   R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""]})")
            << noNoCard;

        CfgSettings on = noNoCard;
        on.compatibilityMode = true;
        // Begins with a comma and closes the object, so a row needs to put only the brace and its
        // q7_emulation member in front.
        const QByteArray tail =
            R"(,"formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
            R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""]})";
        QTest::newRow("q7 \"1\"") << R"({"q7_emulation":"1")" + tail << on;
        QTest::newRow("q7 \"2\" is on") << R"({"q7_emulation":"2")" + tail << on;
        QTest::newRow("q7 \"-7\" is on") << R"({"q7_emulation":"-7")" + tail << on;
        // Twenty-four digits do not fit a 64-bit integer, so deciding between zero and non-zero
        // must not depend on converting the value to one.
        QTest::newRow("q7 long number is on")
            << R"({"q7_emulation":"100000000000000000000000")" + tail << on;
        // Blanks around the number and a leading plus are accepted, and the value is still zero.
        QTest::newRow("q7 \" +0 \" is off") << R"({"q7_emulation":" +0 ")" + tail << noNoCard;
        QTest::newRow("q7 \"000\" is off") << R"({"q7_emulation":"000")" + tail << noNoCard;
        QTest::newRow("q7 as a JSON number") << R"({"q7_emulation":3)" + tail << on;
        QTest::newRow("q7 as a JSON zero") << R"({"q7_emulation":0)" + tail << noNoCard;

        // The later arguments member is the number 7, which would be refused in first place. A
        // repeated member is thus not even checked for its type.
        QTest::newRow("repeated members: the first counts")
            << QByteArray(
                   R"({"q7_emulation":"1","q7_emulation":"0","formats":["A","","","",""],"formats":["B","","","",""],)"
                   R"("no_card":"first","arguments":["b0","","","",""],"no_card":"second","arguments":7})")
            << [] {
                   CfgSettings s;
                   s.compatibilityMode = true;
                   s.formats[0] = u"A";
                   s.arguments[0] = u"b0";
                   s.noCard = u"first";
                   return s;
               }();

        // Formats differs in case, one q7_emulation has a trailing blank, and the members inside x
        // and y are nested. If one of them were taken for the real member, the file would be
        // refused or load differently.
        QTest::newRow("other members ignored, names match exactly")
            << QByteArray(
                   R"({"Formats":1,"x":{"formats":2,"q7_emulation":"z"},"q7_emulation ":[],"y":[{"no_card":3}],"q7_emulation":"0")") +
                   tail
            << noNoCard;

        CfgSettings six = noNoCard;
        // The sixth and seventh entries may be of another type, here 7 and null, whereas a wrong
        // type among the first five is refused.
        QTest::newRow("entries after the fifth ignored")
            << QByteArray(
                   R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","","",7,null],)"
                   R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","","","extra"]})")
            << six;

        CfgSettings raw = noNoCard;
        raw.formats[1] = std::u16string(u"a\tb\r\nc\x01", 7);
        raw.noCard = std::u16string(u"\"\x1F\\", 3);
        // Strict JSON forbids bare control characters in strings, but here they load as they
        // stand. The same kind of byte between tokens is refused, as a row of refused_data shows.
        QTest::newRow("raw control characters inside strings")
            << QByteArray("{\"q7_emulation\":\"0\",\"formats\":[\"%02X %02X %02X %02X %02X %02X "
                          "%02X %02X\\\\r\\\\n\",\"a\tb\r\nc\x01\",\"\",\"\",\"\"],"
                          "\"arguments\":[\"b0 b1 b2 b3 b4 b5 b6 b7\",\"\",\"\",\"\",\"\"],"
                          "\"no_card\":\"\\\"\x1F\\\\\"}\r\n")
            << raw;
    }
    void loading()
    {
        QFETCH(QByteArray, file);
        QFETCH(CfgSettings, expected);
        // The length must come from the array: the UTF-16 rows are full of zero bytes, and a view
        // built from the pointer alone would end at the first.
        const auto result = decodeCfg(std::string_view(file.constData(), std::size_t(file.size())));
        QVERIFY2(std::holds_alternative<CfgSettings>(result), refusal(result).c_str());
        compareSettings(std::get<CfgSettings>(result), expected);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<CfgError::Kind>("kind");
        QTest::addColumn<QString>("member");

        using K = CfgError::Kind;
        // q7 followed by rest is a complete, loadable file, so a row built from these parts is
        // refused for the one thing it changes. Errors about the whole file expect an empty member
        // name.
        const QByteArray rest = R"("formats":["","","","",""],"arguments":["","","","",""]})";
        const QByteArray q7 = R"({"q7_emulation":"0",)";

        QTest::newRow("empty file") << QByteArray() << K::NotJson << "";
        QTest::newRow("text") << QByteArray("q7_emulation=1\r\n") << K::NotJson << "";
        // Sixty characters end inside the first format text, leaving a string, an array and the
        // object open.
        QTest::newRow("cut short") << QByteArray(kDefaultLine).left(60) << K::NotJson << "";
        QTest::newRow("array at the top") << QByteArray("[1,2]") << K::NotJson << "";
        QTest::newRow("string at the top") << QByteArray("\"{}\"") << K::NotJson << "";
        QTest::newRow("something after the object")
            << QByteArray(kDefaultLine) + "{}" << K::NotJson << "";
        QTest::newRow("control character outside strings")
            << QByteArray(kDefaultLine).insert(1, '\x01') << K::NotJson << "";
        // The backslash escapes what looks like the closing quote, so the string runs on to the
        // end of the file.
        QTest::newRow("backslash at the end of a string")
            << QByteArray(R"({"q7_emulation":"0\"})") << K::NotJson << "";
        // A parser that called itself for each bracket could run out of stack here. The depth has
        // to be bounded or handled without recursion, even under a member that is otherwise
        // ignored.
        QTest::newRow("nested without end")
            << QByteArray(R"({"a":)") + QByteArray(100000, '[') << K::NotJson << "";
        // The blanks go in right after the brace, so the file would be valid JSON, and its size
        // alone is the reason to refuse it.
        QTest::newRow("too large")
            << QByteArray(kDefaultLine).insert(1, QByteArray(qsizetype(1024) * 1024, ' '))
            << K::TooLarge << "";

        QTest::newRow("no q7_emulation") << "{" + rest << K::MissingMember << "q7_emulation";
        QTest::newRow("no formats")
            << QByteArray(R"({"q7_emulation":"0","arguments":["","","","",""]})")
            << K::MissingMember << "formats";
        QTest::newRow("no arguments")
            << QByteArray(R"({"q7_emulation":"0","formats":["","","","",""]})") << K::MissingMember
            << "arguments";
        QTest::newRow("member name in another case")
            << R"({"Q7_emulation":"1",)" + rest << K::MissingMember << "q7_emulation";

        // Values with inner quotes are JSON strings, the others bare JSON values, so 1.5 is tried
        // both ways. A sign needs a digit after it, and the last value, an Arabic-Indic one, shows
        // that digits outside ASCII do not count.
        for (const char* value : {R"("")", R"(" ")", R"("abc")", R"("1.5")", R"("0x1")", R"("1 2")",
                                  R"("+-1")", R"("-")", "true", "null", "1.5", "[1]", R"("١")"})
            QTest::addRow("q7 %s", value) << R"({"q7_emulation":)" + QByteArray(value) + "," + rest
                                          << K::NotWholeNumber << "q7_emulation";
        // The first member decides even when it is bad; a later good one does not rescue the file.
        QTest::newRow("first q7 bad, second good")
            << R"({"q7_emulation":"x","q7_emulation":"1",)" + rest << K::NotWholeNumber
            << "q7_emulation";

        QTest::newRow("four formats")
            << q7 + R"("formats":["","","",""],"arguments":["","","","",""]})" << K::NotFiveTexts
            << "formats";
        QTest::newRow("number among the formats")
            << q7 + R"("formats":["","",3,"",""],"arguments":["","","","",""]})" << K::NotFiveTexts
            << "formats";
        QTest::newRow("formats as one string")
            << q7 + R"("formats":"a","arguments":["","","","",""]})" << K::NotFiveTexts
            << "formats";
        QTest::newRow("null among the arguments")
            << q7 + R"("formats":["","","","",""],"arguments":["","","","",null]})"
            << K::NotFiveTexts << "arguments";
        QTest::newRow("arguments as an object")
            << q7 + R"("formats":["","","","",""],"arguments":{"0":""}})" << K::NotFiveTexts
            << "arguments";
        QTest::newRow("first formats bad, second good")
            << q7 + R"("formats":[],"formats":["","","","",""],"arguments":["","","","",""]})"
            << K::NotFiveTexts << "formats";

        QTest::newRow("no_card a number")
            << q7 + R"("no_card":5,)" + rest << K::NotText << "no_card";
        // Leaving no_card out is allowed, but null does not count as leaving it out.
        QTest::newRow("no_card null")
            << q7 + R"("no_card":null,)" + rest << K::NotText << "no_card";
    }
    void refused()
    {
        QFETCH(QByteArray, file);
        QFETCH(CfgError::Kind, kind);
        QFETCH(QString, member);
        const auto result = decodeCfg(std::string_view(file.constData(), std::size_t(file.size())));
        // Must come before std::get, which throws when the variant holds settings instead.
        QVERIFY(std::holds_alternative<CfgError>(result));
        const CfgError& error = std::get<CfgError>(result);
        QCOMPARE(int(error.kind), int(kind));
        QCOMPARE(QString::fromStdString(error.member), member);
    }
};

// No application object is created. The .moc include below supplies the meta-object code that
// Q_OBJECT needs for a class defined in a .cpp file.
QTEST_APPLESS_MAIN(CfgFileTest)
#include "cfg_file_test.moc"
