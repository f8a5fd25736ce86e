// The one settings model: what a reply fills in, what JSON and CFG files carry, what a
// settings file may hold, and which settings differ. Wire texts and file texts are
// restated here, not taken from the code under test.
#include "core/cfg_file.h"
#include "core/reader_settings.h"
#include "core/settings_file.h"

#include <QtTest>

#include <variant>

using vantrel::ReaderSettings;
using vantrel::SettingsPatch;

namespace {

std::string ansi(const char* latin1)
{
    return std::string(latin1);
}

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// One setting of the model by its key, as text, for table rows.
QByteArray settingOf(const ReaderSettings& s, const QString& key)
{
    static const QStringList formatKeys{"ZFMT", "ZFME", "ZFMM", "ZFMH", "ZFMI"};
    static const QStringList argumentKeys{"ZARG", "ZARE", "ZARM", "ZARH", "ZARI"};
    if (formatKeys.contains(key))
        return bytes(s.table.formats[std::size_t(formatKeys.indexOf(key))]);
    if (argumentKeys.contains(key))
        return bytes(s.table.arguments[std::size_t(argumentKeys.indexOf(key))]);
    if (key == "ZNOC")
        return bytes(s.noCard);
    if (key == "ZWGD")
        return QByteArray::number(s.wiegandBits);
    if (key == "ZDIR")
        return s.compatibility ? "1" : "0";
    if (key == "ZBOR")
        return bytes(s.byteOrder);
    if (key == "ZVER")
        return bytes(s.version);
    return "?";
}

// A model unlike the defaults in every setting.
ReaderSettings unusual()
{
    ReaderSettings s;
    s.table.formats = {"%02X\\r", "EM %d", "MF \"%s\"", "", "IC \\\\"};
    s.table.arguments = {"b0", "w01", "", "i0123", "b7"};
    s.noCard = ansi("\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\\r\\n"); // "Нет карты" in the code page
    s.wiegandBits = 42;
    s.compatibility = true;
    s.byteOrder = "76543210";
    return s;
}

} // namespace

class ReaderSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void fromReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");

        const QByteArray full =
            "ZVERVR-7 2.1\tZWGD37\tZDIR1\tZFMT%d\\r\\n\tZARGb0\tZNOCnone\tZFMEem\t"
            "ZAREw01\tZFMMmf\tZARMb1\tZFMHhid\tZARHb2\tZFMIic\tZARIb3\tZBOR76543210\r\n";
        QTest::newRow("version") << full << "ZVER" << QByteArray("VR-7 2.1");
        QTest::newRow("Wiegand 37") << full << "ZWGD" << QByteArray("37");
        QTest::newRow("compatibility") << full << "ZDIR" << QByteArray("1");
        QTest::newRow("default format keeps its escapes")
            << full << "ZFMT" << QByteArray("%d\\r\\n");
        QTest::newRow("Em Marine arguments") << full << "ZARE" << QByteArray("w01");
        QTest::newRow("iCode format") << full << "ZFMI" << QByteArray("ic");
        QTest::newRow("no-card text") << full << "ZNOC" << QByteArray("none");
        QTest::newRow("last field loses the closing CR")
            << full << "ZBOR" << QByteArray("76543210");
        QTest::newRow("missing key keeps the default")
            << QByteArray("ZVERx\r") << "ZARG" << QByteArray("b0 b1 b2 b3 b4 b5 b6 b7");
        QTest::newRow("bit count not on offer kept as reported")
            << QByteArray("ZWGD35\r") << "ZWGD" << QByteArray("35");
        QTest::newRow("later field wins")
            << QByteArray("ZNOCa\tZNOCb\r") << "ZNOC" << QByteArray("b");
        QTest::newRow("short byte order as the reader holds it")
            << QByteArray("ZBOR0123\r") << "ZBOR" << QByteArray("0123");
    }
    void fromReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        const ReaderSettings s = vantrel::SettingsFromReply(reply.toStdString());
        QCOMPARE(settingOf(s, key), value);
    }

    void jsonOfTheDefaults()
    {
        ReaderSettings s;
        s.version = "VR-SIM 1.0";
        QCOMPARE(
            QByteArray::fromStdString(vantrel::ToJson(s).dump()),
            QByteArray(
                R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
                R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""],"no_card":"No Card\\r\\n",)"
                R"("wiegand":26,"byte_order":"01234567","version":"VR-SIM 1.0"})"));
    }

    void jsonTextsAreUtf8FromTheCodePage()
    {
        const auto json = vantrel::ToJson(unusual());
        QCOMPARE(QString::fromStdString(json.at("no_card").get<std::string>()),
                 QString::fromUtf8("Нет карты\\r\\n"));
        QCOMPARE(json.at("wiegand").get<int>(), 42);
    }

    // What read --json prints, given back to write --settings, is the same settings, byte
    // for byte: also a byte order with cleared positions (as the window writes it) and a
    // text byte the code page leaves undefined (0x98 in Windows-1251).
    void jsonRoundTrip_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unusual settings") << "";
        QTest::newRow("cleared byte-order positions") << "bor";
        QTest::newRow("undefined code-page byte") << "noc";
        QTest::newRow("undefined byte in a format") << "fmt";
    }
    void jsonRoundTrip()
    {
        QFETCH(QString, change);
        ReaderSettings original = unusual();
        if (change == "bor")
            original.byteOrder = "0123____";
        else if (change == "noc")
            original.noCard = "\x98 \xCD\xE5\xF2";
        else if (change == "fmt")
            original.table.formats[3] = "HID\x98%d";
        const std::string file = vantrel::ToJson(original).dump();
        auto read = vantrel::ReadSettingsFile(file);
        QVERIFY(std::holds_alternative<SettingsPatch>(read));
        QVERIFY(std::get<SettingsPatch>(read).appliedTo(ReaderSettings{}) == original);
    }

    // --cfg writes what the window saves: the CFG line of the defaults, byte for byte.
    void cfgOfTheDefaults()
    {
        QCOMPARE(
            QByteArray::fromStdString(vantrel::encodeCfg(vantrel::ToCfgSettings(ReaderSettings{}))),
            QByteArray(
                R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
                R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""],"no_card":"No Card\\r\\n"})"
                "\r\n"));
    }

    void cfgRoundTripKeepsTheCodePage()
    {
        const ReaderSettings original = unusual();
        const auto decoded =
            vantrel::decodeCfg(vantrel::encodeCfg(vantrel::ToCfgSettings(original)));
        QVERIFY(std::holds_alternative<vantrel::CfgSettings>(decoded));
        ReaderSettings other;
        other.wiegandBits = original.wiegandBits;
        other.byteOrder = original.byteOrder;
        QVERIFY(vantrel::WithCfgSettings(other, std::get<vantrel::CfgSettings>(decoded)) ==
                original);
    }

    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");    // part of the refusal, or empty
        QTest::addColumn<QString>("key");      // a setting to look at after applying
        QTest::addColumn<QByteArray>("value"); // its value over the unusual settings

        QTest::newRow("one member changes one setting") << QByteArray(R"({"wiegand":34})") << ""
                                                        << "ZWGD" << QByteArray("34");
        QTest::newRow("left-out members stay") << QByteArray(R"({"wiegand":34})") << ""
                                               << "ZFME" << QByteArray("EM %d");
        QTest::newRow("version is never written") << QByteArray(R"({"version":"X"})") << ""
                                                  << "ZVER" << QByteArray("");
        QTest::newRow("CFG file without no_card empties it")
            << QByteArray("{\"q7_emulation\":\"0\",\"formats\":[\"a\",\"\",\"\",\"\",\"\"],"
                          "\"arguments\":[\"\",\"\",\"\",\"\",\"\"]}\r\n")
            << ""
            << "ZNOC" << QByteArray("");
        QTest::newRow("CFG file keeps the byte order")
            << QByteArray("{\"q7_emulation\":\"0\",\"formats\":[\"a\",\"\",\"\",\"\",\"\"],"
                          "\"arguments\":[\"\",\"\",\"\",\"\",\"\"]}\r\n")
            << ""
            << "ZBOR" << QByteArray("76543210");
        QTest::newRow("partial object without no_card keeps it")
            << QByteArray(R"({"formats":["a","","","",""]})") << ""
            << "ZNOC" << QByteArray("\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\\r\\n");
        QTest::newRow("UTF-8 mark, Cyrillic in the code page")
            << QByteArray("\xEF\xBB\xBF{\"no_card\":\"\xD0\x94\xD0\xB0\"}") << ""
            << "ZNOC" << QByteArray("\xC4\xE0");
        QTest::newRow("UTF-8 without a mark, as read --json prints it")
            << QByteArray("{\"no_card\":\"\xD0\x94\xD0\xB0\"}") << ""
            << "ZNOC" << QByteArray("\xC4\xE0");
        // The code page is a CFG file's alone.
        QTest::newRow("code-page text in a settings object")
            << QByteArray("{\"no_card\":\"\xC4\xE0\"}") << "byte offset 12 (0xC4) is not UTF-8"
            << "" << QByteArray();
        QTest::newRow("q7 of 2 is on") << QByteArray(R"({"q7_emulation":"2"})") << ""
                                       << "ZDIR" << QByteArray("1");
        QTest::newRow("q7 of 0 is off") << QByteArray(R"({"q7_emulation":0})") << ""
                                        << "ZDIR" << QByteArray("0");

        QTest::newRow("not JSON") << QByteArray("wiegand=26") << "line 1, column 1: not JSON"
                                  << "" << QByteArray();
        QTest::newRow("an array") << QByteArray("[1,2]") << "not a JSON object"
                                  << "" << QByteArray();
        QTest::newRow("no such Wiegand") << QByteArray(R"({"wiegand":27})") << "\"wiegand\""
                                         << "" << QByteArray();
        QTest::newRow("Wiegand as text") << QByteArray(R"({"wiegand":"26"})") << "\"wiegand\""
                                         << "" << QByteArray();
        QTest::newRow("byte order of four")
            << QByteArray(R"({"byte_order":"0123"})") << "eight digits"
            << "" << QByteArray();
        QTest::newRow("byte order with a letter")
            << QByteArray(R"({"byte_order":"0123456x"})") << "eight digits"
            << "" << QByteArray();
        QTest::newRow("four formats") << QByteArray(R"({"formats":["","","",""]})") << "five texts"
                                      << "" << QByteArray();
        QTest::newRow("q7 not a number")
            << QByteArray(R"({"q7_emulation":"yes"})") << "whole number"
            << "" << QByteArray();
        QTest::newRow("no_card a number") << QByteArray(R"({"no_card":5})") << "not a text"
                                          << "" << QByteArray();
        QTest::newRow("outside the code page")
            << QByteArray("{\"no_card\":\"\xE2\x98\x83\"}") << "code page"
            << "" << QByteArray();
        QTest::newRow("251 bytes") << (QByteArray(R"({"arguments":["","","",")") +
                                       QByteArray(251, 'b') + QByteArray(R"(",""]})"))
                                   << "251 bytes"
                                   << "" << QByteArray();
        // A CFG file holds its three own members and none of a settings object's.
        QTest::newRow("settings object shaped like a CFG file keeps the no-card text")
            << QByteArray(
                   R"({"q7_emulation":"0","formats":["a","","","",""],"arguments":["","","","",""],)"
                   R"("wiegand":26,"byte_order":"01234567"})")
            << ""
            << "ZNOC" << QByteArray("\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\\r\\n");
        QTest::newRow("CFG members with a version are a settings object")
            << QByteArray(
                   R"({"q7_emulation":"0","formats":["a","","","",""],"arguments":["","","","",""],)"
                   R"("version":"x"})")
            << ""
            << "ZNOC" << QByteArray("\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\\r\\n");
        QTest::newRow("CFG file without a mark is in the code page, also where it could be UTF-8")
            << QByteArray(
                   "{\"q7_emulation\":\"0\",\"formats\":[\"\",\"\",\"\",\"\",\"\"],"
                   "\"arguments\":[\"\",\"\",\"\",\"\",\"\"],\"no_card\":\"\xD0\x94\xD0\xB0\"}\r\n")
            << ""
            << "ZNOC" << QByteArray("\xD0\x94\xD0\xB0");
        QTest::newRow("CFG file ignores members of its own")
            << QByteArray(
                   R"({"q7_emulation":"1","formats":["","","","",""],"arguments":["","","","",""],)"
                   R"("comment":"lobby"})")
            << ""
            << "ZDIR" << QByteArray("1");
        QTest::newRow("unknown member")
            << QByteArray(R"({"wiegand_bits":34})")
            << "unknown member \"wiegand_bits\"; the known members are \"q7_emulation\", "
               "\"formats\", \"arguments\", \"no_card\", \"wiegand\", \"byte_order\", \"version\""
            << "" << QByteArray();
        QTest::newRow("member names are matched exactly")
            << QByteArray(R"({"Wiegand":34,"no_card":"x"})") << "unknown member \"Wiegand\""
            << "" << QByteArray();
        QTest::newRow("not UTF-8: the byte offset")
            << QByteArray("{\"no_card\":\"\xD0\x9D\xD0\xB5\xD1\x82 \xFF\"}")
            << "byte offset 19 (0xFF) is not UTF-8"
            << "" << QByteArray();
        QTest::newRow("not UTF-8 after a UTF-8 mark")
            << QByteArray("\xEF\xBB\xBF{\"no_card\":\"\xC0\xAF\"}") << "byte offset 15 (0xC0)"
            << "" << QByteArray();
        QTest::newRow("Wiegand beyond int range is not wrapped")
            << QByteArray(R"({"wiegand":4294967330})") << "\"wiegand\" must be a Wiegand bit count"
            << "" << QByteArray();
        QTest::newRow("Wiegand the tool does not offer")
            << QByteArray(R"({"wiegand":35})") << "\"wiegand\""
            << "" << QByteArray();
        QTest::newRow("byte order with cleared positions")
            << QByteArray(R"({"byte_order":"0123____"})") << ""
            << "ZBOR" << QByteArray("0123____");
        QTest::newRow("C1 control of an undefined byte")
            << QByteArray("{\"no_card\":\"a\xC2\x98\"}") << ""
            << "ZNOC" << QByteArray("a\x98");
        QTest::newRow("C1 control of a defined byte stays outside the code page")
            << QByteArray("{\"no_card\":\"a\xC2\x88\"}") << "code page"
            << "" << QByteArray();
        // Values no command may carry are read as they are; writing refuses them.
        QTest::newRow("CR LF read as they are") << QByteArray(R"({"no_card":"No Card\r\n"})") << ""
                                                << "ZNOC" << QByteArray("No Card\r\n");
        // Where the text stops being JSON, in characters of the file's own text.
        QTest::newRow("syntax error on line 3")
            << QByteArray("{\n  \"wiegand\": 26,\n  \"no_card\" \"x\"\n}")
            << "line 3, column 15: not JSON"
            << "" << QByteArray();
        QTest::newRow("columns count characters, not bytes")
            << QByteArray("{\"no_card\":\"\xD0\x9D\xD0\xB5\xD1\x82\",}") << "line 1, column 18:"
            << "" << QByteArray();
        QTest::newRow("columns count a raw TAB as one")
            << QByteArray("{\"no_card\":\"a\tb\" x}") << "line 1, column 18:"
            << "" << QByteArray();
        QTest::newRow("250 bytes fit")
            << (QByteArray(R"({"no_card":")") + QByteArray(250, 'n') + "\"}") << ""
            << "ZNOC" << QByteArray(250, 'n');
    }
    void settingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        const auto read =
            vantrel::ReadSettingsFile(std::string_view(file.constData(), std::size_t(file.size())));
        if (!error.isEmpty()) {
            // Refused; its words are the command line's (tests/cli/texts_test.cpp checks them
            // for these files).
            QVERIFY(std::holds_alternative<vantrel::SettingsFileError>(read));
            return;
        }
        QVERIFY(std::holds_alternative<SettingsPatch>(read));
        QCOMPARE(settingOf(std::get<SettingsPatch>(read).appliedTo(unusual()), key), value);
    }

    void optionsOverrideTheFile()
    {
        SettingsPatch file;
        file.wiegandBits = 34;
        file.noCard = "from file";
        SettingsPatch options;
        options.wiegandBits = 58;
        file.overrideWith(options);
        const ReaderSettings s = file.appliedTo(ReaderSettings{});
        QCOMPARE(s.wiegandBits, 58);
        QCOMPARE(s.noCard, std::string("from file"));
    }

    void differing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("Mifare format") << "ZFMM" << QStringList{"ZFMM"};
        QTest::newRow("HID arguments") << "ZARH" << QStringList{"ZARH"};
        QTest::newRow("no-card and byte order, in writing order")
            << "ZBOR ZNOC" << QStringList{"ZNOC", "ZBOR"};
        QTest::newRow("Wiegand and compatibility") << "ZDIR ZWGD" << QStringList{"ZWGD", "ZDIR"};
        QTest::newRow("version is not a setting") << "ZVER" << QStringList{};
    }
    void differing()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, keys);
        const ReaderSettings expected = unusual();
        ReaderSettings actual = expected;
        for (const QString& key : change.split(' ', Qt::SkipEmptyParts)) {
            if (key == "ZFMM")
                actual.table.formats[2] += "x";
            else if (key == "ZARH")
                actual.table.arguments[3] += "x";
            else if (key == "ZNOC")
                actual.noCard.clear();
            else if (key == "ZBOR")
                actual.byteOrder = "01234567";
            else if (key == "ZWGD")
                actual.wiegandBits = 26;
            else if (key == "ZDIR")
                actual.compatibility = !actual.compatibility;
            else if (key == "ZVER")
                actual.version = "other";
        }
        QStringList found;
        for (const std::string& key : vantrel::DifferingSettings(expected, actual))
            found << QString::fromStdString(key);
        QCOMPARE(found, keys);
    }
};

QTEST_APPLESS_MAIN(ReaderSettingsTest)
#include "reader_settings_test.moc"
