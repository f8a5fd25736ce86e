// The reader's answer to "ZGET\r" decides what lands in every setting of the window: a
// field read under the wrong key, a framing byte left in a value or a short field that
// is not skipped would change the reader on the next writing.
#include "core/config_reply.h"

#include <QtTest>

using vantrel::ParseConfigReply;
using vantrel::ReplySetting;
using vantrel::SplitConfigReply;

namespace {

// The keys in the order of the key enumeration, restated here on purpose.
const char* const kKeys[] = {"ZVER", "ZWGD", "ZDIR", "ZFMT", "ZARG", "ZNOC", "ZFME", "ZARE",
                             "ZFMM", "ZARM", "ZFMH", "ZARH", "ZFMI", "ZARI", "ZBOR"};

// One line per setting: "ZWGD#<bit count>", "ZDIR on|off", others "KEY=value".
QStringList render(const std::vector<ReplySetting>& settings)
{
    QStringList lines;
    for (const ReplySetting& s : settings) {
        // The key's number is used unchecked as an index, so kKeys needs an entry for each
        // enumerator, in the same order. A key added to the enumeration but not here would read
        // past the end of the array.
        const QString key = QString::fromLatin1(kKeys[static_cast<int>(s.key)]);
        // A setting carries its content in one of three members, chosen by its key. Only that
        // member is rendered, so these tests say nothing about what the other two hold.
        if (key == "ZWGD")
            lines << key + '#' + QString::number(s.wiegandBits);
        else if (key == "ZDIR")
            lines << key + (s.compatibility ? " on" : " off");
        else
            lines << key + '=' + QString::fromLatin1(s.value.data(), qsizetype(s.value.size()));
    }
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test and pairs parse with parse_data and findReply with
// findReply_data by name. Renaming one of a pair without the other cuts the test off from its
// rows.
class ConfigReplyTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("expected");

        // Doubled backslashes stand for characters typed by a technician and must come out
        // undecoded. The single \t and the last \r are the real TAB and CR that frame the fields.
        QTest::newRow("full reply, every key once")
            << QByteArray(
                   "ZVER2.14\tZWGD34\tZDIR1\tZFMT%02X%02X\\r\\n\tZARGb0 b1\tZNOCNo Card\\r\\n\t"
                   "ZFMEem\tZAREw01\tZFMMmf\tZARMi0123\tZFMHhid\tZARHb7\tZFMIic\tZARIb1\t"
                   "ZBOR76543210\r")
            << QStringList{"ZVER=2.14",    "ZWGD#34",
                           "ZDIR on",      "ZFMT=%02X%02X\\r\\n",
                           "ZARG=b0 b1",   "ZNOC=No Card\\r\\n",
                           "ZFME=em",      "ZARE=w01",
                           "ZFMM=mf",      "ZARM=i0123",
                           "ZFMH=hid",     "ZARH=b7",
                           "ZFMI=ic",      "ZARI=b1",
                           "ZBOR=76543210"};
        // Settings come out in field order, not in key order: ZNOC precedes ZARM in kKeys but
        // follows it here.
        QTest::newRow("keys missing: only those reported")
            << QByteArray("ZARMb3\tZNOCgone\r") << QStringList{"ZARM=b3", "ZNOC=gone"};
        QTest::newRow("a key twice: both, in field order")
            << QByteArray("ZFMTfirst\tZARGa\tZFMTsecond\r")
            << QStringList{"ZFMT=first", "ZARG=a", "ZFMT=second"};
        // A field counts only for the key it begins with: key names inside a technician's
        // own texts are never read as settings.
        QTest::newRow("no TAB: one field, the key it begins with")
            << QByteArray("ZFMTxZARGyZBOR1\r") << QStringList{"ZFMT=xZARGyZBOR1"};
        QTest::newRow("ZFMT value containing ZARG is only a format")
            << QByteArray("ZFMT%d ZARG\tZARGb0\r") << QStringList{"ZFMT=%d ZARG", "ZARG=b0"};
        QTest::newRow("no-card text naming ZDIR and ZARG sets nothing else")
            << QByteArray("ZDIR0\tZFMT%d\tZARGb0\tZNOCgone ZDIR ZARG\r")
            << QStringList{"ZDIR off", "ZFMT=%d", "ZARG=b0", "ZNOC=gone ZDIR ZARG"};
        QTest::newRow("key further in counts for nothing")
            << QByteArray("xxZNOCab\tZARHb1\r") << QStringList{"ZARH=b1"};
        // The length is given because a QByteArray built from a bare literal would stop at the
        // NUL. FindConfigReply can hand over a reply that still starts with the LF of the line
        // before, so the parser has to tolerate such bytes.
        QTest::newRow("LF, CR and NUL before the key are skipped")
            << QByteArray("\n\0ZVER2.1\tZARGb3\r", 17) << QStringList{"ZVER=2.1", "ZARG=b3"};
        QTest::newRow("key in lower case is no key") << QByteArray("zfmtx\r") << QStringList{};
        // An empty text is a legitimate value and is reported, unlike a ZWGD or ZDIR field with
        // nothing after the key, which is dropped.
        QTest::newRow("key alone gives an empty value")
            << QByteArray("ZNOC\tZFME\r") << QStringList{"ZNOC=", "ZFME="};
        // The leading TABs and the one before the CR each produce an empty field, which must
        // neither become a setting nor stop the fields after it.
        QTest::newRow("empty and unknown fields ignored")
            << QByteArray("\t\tZXYZ1\tZARHb2\t\r") << QStringList{"ZARH=b2"};

        QTest::newRow("ZWGD26 first type") << QByteArray("ZWGD26\r") << QStringList{"ZWGD#26"};
        QTest::newRow("ZWGD34") << QByteArray("ZWGD34\r") << QStringList{"ZWGD#34"};
        QTest::newRow("ZWGD58 last type") << QByteArray("ZWGD58\r") << QStringList{"ZWGD#58"};
        // The parser checks the form of the number, not whether such a type exists. Whoever takes
        // the settings has to deal with an unlisted count.
        QTest::newRow("ZWGD35 no type on offer, reported as it is")
            << QByteArray("ZWGD35\r") << QStringList{"ZWGD#35"};
        // A malformed count drops the whole setting. Reporting it with 0 bits would look like an
        // answer from the reader.
        QTest::newRow("ZWGD3x not a number") << QByteArray("ZWGD3x\r") << QStringList{};
        // Only two decimal digits name a bit count; character arithmetic would read "1@"
        // as 26, "3:" and "2D" as 40.
        QTest::newRow("ZWGD1@ not a number") << QByteArray("ZWGD1@\r") << QStringList{};
        // ':' is 58 and '0' is 48, so plain subtraction would give the digit 10 and the count 3 *
        // 10 + 10 = 40.
        QTest::newRow("ZWGD3: not a number") << QByteArray("ZWGD3:\r") << QStringList{};
        QTest::newRow("ZWGD2D not a number") << QByteArray("ZWGD2D\r") << QStringList{};
        QTest::newRow("ZWGD 26 with a blank") << QByteArray("ZWGD 26\r") << QStringList{};
        QTest::newRow("ZDIR0 off") << QByteArray("ZDIR0\r") << QStringList{"ZDIR off"};
        QTest::newRow("ZDIR1 on") << QByteArray("ZDIR1\r") << QStringList{"ZDIR on"};
        // Only the character '0' means off; whatever else stands there, digit or not, means on.
        QTest::newRow("ZDIR2 on") << QByteArray("ZDIR2\r") << QStringList{"ZDIR on"};
        QTest::newRow("ZDIRx on") << QByteArray("ZDIRx\r") << QStringList{"ZDIR on"};

        // ZWGD needs two characters after its key and ZDIR one. Fields below that are left out
        // without ending the parse, so ZARG behind them still arrives.
        QTest::newRow("short ZWGD and ZDIR fields skipped, the rest applied")
            << QByteArray("ZFMTa\tZWGD3\tZWGD\tZDIR\tZARGb\r") << QStringList{"ZFMT=a", "ZARG=b"};
        QTest::newRow("ZWGD field of six characters is enough")
            << QByteArray("ZWGD42") << QStringList{"ZWGD#42"};
        // The CR has to be cut off before the length is checked. Counted as the field's fifth
        // character, it would not be '0' and would turn the setting on.
        QTest::newRow("ZDIR short as the last field, before the CR")
            << QByteArray("ZFMTa\tZDIR\r\n") << QStringList{"ZFMT=a"};

        QTest::newRow("closing CR and LF belong to no value")
            << QByteArray("ZNOCNo Card\\r\\n\tZBOR01234567\r\n")
            << QStringList{"ZNOC=No Card\\r\\n", "ZBOR=01234567"};
        QTest::newRow("bytes after the first CR are not part of the reply")
            << QByteArray("ZFMTa\rZARGb\tZNOCc\r") << QStringList{"ZFMT=a"};
        // Parsing does not insist on the CR. Waiting until a reply is complete is the job of
        // FindConfigReply.
        QTest::newRow("a reply without CR is taken whole")
            << QByteArray("ZARIb5") << QStringList{"ZARI=b5"};
        QTest::newRow("ZBOR0123 kept as read")
            << QByteArray("ZBOR0123\r") << QStringList{"ZBOR=0123"};
        QTest::newRow("a bare CR reports nothing") << QByteArray("\r") << QStringList{};
    }
    void parse()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, expected);
        // Comparing whole lists also checks the order and catches any extra setting. toStdString
        // goes by length, so a NUL in the reply gets through to the parser.
        QCOMPARE(render(ParseConfigReply(reply.toStdString())), expected);
    }

    void longValueKeepsItsFirst256Characters()
    {
        // 300 characters exceed the limit by 44. The excess is dropped from the value alone, and
        // the next field must still be found at its TAB.
        const std::string tail(300, 'x');
        const auto settings = ParseConfigReply("ZFME" + tail + "\tZAREb0\r");
        QCOMPARE(settings.size(), std::size_t{2});
        QCOMPARE(settings[0].value, std::string(256, 'x'));
        QCOMPARE(settings[1].value, std::string("b0"));
    }

    void highBytesAndNulTravelAsBytes()
    {
        // Cyrillic in Windows-1251 and a NUL inside a value must not end or bend it.
        const char raw[] = "ZNOC\xCA\xE0\x00q\tZFMTa\r";
        // sizeof counts the literal's closing NUL, which the -1 removes. The embedded NUL stays,
        // as it would not if the string were built from the pointer alone.
        const std::string reply(raw, sizeof raw - 1);
        const auto settings = ParseConfigReply(reply);
        QCOMPARE(settings.size(), std::size_t{2});
        QCOMPARE(settings[0].value, std::string("\xCA\xE0\x00q", 4));
    }

    void findReply_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("reply"); // empty: none yet

        QTest::newRow("the reply alone")
            << QByteArray("ZVER1\tZFMTa\r") << QByteArray("ZVER1\tZFMTa\r");
        QTest::newRow("reply not complete yet") << QByteArray("ZVER1\tZFM") << QByteArray();
        // A line ends at its CR, so the LF of the card line opens the next one and is returned
        // with the reply.
        QTest::newRow("card line first, reply after")
            << QByteArray("11 22 33 44\r\nZVER1\tZFMTa\r") << QByteArray("\nZVER1\tZFMTa\r");
        QTest::newRow("card line only") << QByteArray("11 22 33 44\r\n") << QByteArray();
        QTest::newRow("no-card text only") << QByteArray("No Card\r\nZV") << QByteArray();
        // The line starts with a TAB, so its first field is empty and the key opens the second.
        // That still makes it a reply.
        QTest::newRow("garbage line, then the reply")
            << QByteArray("\xFF\x01\r\tZNOCx\r") << QByteArray("\tZNOCx\r");
        QTest::newRow("a line naming a key inside is no reply")
            << QByteArray("card ZFMT\r") << QByteArray();
        QTest::newRow("the first reply wins")
            << QByteArray("ZARGa\rZARGb\r") << QByteArray("ZARGa\r");
    }
    void findReply()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, reply);
        const auto found =
            vantrel::FindConfigReply(std::string_view(received.constData(), received.size()));
        // Presence is checked first: an empty column demands that nothing was found, and the bytes
        // are compared only when there are some.
        QCOMPARE(found.has_value(), !reply.isEmpty());
        if (found)
            QCOMPARE(QByteArray(found->data(), qsizetype(found->size())), reply);
    }

    void splitKeepsEmptyFields()
    {
        // A TAB directly before the CR opens one more, empty field. The extra parentheses keep the
        // macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(SplitConfigReply("a\t\tb\t\r\n"), (std::vector<std::string>{"a", "", "b", ""}));
        // Empty input still yields one empty field, so the result is not an empty list.
        QCOMPARE(SplitConfigReply(""), (std::vector<std::string>{""}));
    }
};

// The APPLESS form creates no application object, so a test added here cannot rely on an event
// loop.
QTEST_APPLESS_MAIN(ConfigReplyTest)
#include "config_reply_test.moc"
