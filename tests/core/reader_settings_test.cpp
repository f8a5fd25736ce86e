// The one settings model: what a reply fills in, what JSON and CFG files carry, what a
// settings file may hold, and which settings differ. Wire texts and file texts are
// restated here, not taken from the code under test.
#include "core/cfg_file.h"
#include "core/reader_settings.h"
#include "core/settings_file.h"

#include "common/settings_file_cases.h"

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
    // The place of a key in its list is its place in the table: default, Em Marine, Mifare, HID,
    // iCode. Both lists must keep the order of formats and arguments in ReaderSettings, or rows
    // would read the wrong slot.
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
    // The version stays at its default: DifferingSettings() does not count it as a setting.
    // Escapes such as \\r are two characters in these texts, a backslash and a letter, not a line
    // end.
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

        // Fields are split by tabs, and each is a four-letter key with the value right behind it,
        // without a separator. The doubled backslashes put a backslash and a letter into the
        // reply, while the closing \r\n is a real line end.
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
        // The model takes what the reader reports; 35 is neither refused nor moved to a nearby bit
        // count.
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
        // The dumped text is compared whole, so the order of the members counts too, and so do the
        // types: q7_emulation is a text, wiegand a number.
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
        // The model holds one byte per letter, JSON holds UTF-8. Comparing as QString shows that
        // the letters were converted and not copied byte for byte.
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
        // The output of ToJson() goes straight into ReadSettingsFile(), so a change to the member
        // names or types of one has to be made in the other.
        const std::string file = vantrel::ToJson(original).dump();
        auto read = vantrel::ReadSettingsFile(file);
        // QVERIFY leaves the slot when the file was refused, before std::get would throw on the
        // other alternative.
        QVERIFY(std::holds_alternative<SettingsPatch>(read));
        // The patch is laid over plain defaults, so a setting lost on the way would fall back to
        // its default and break the equality wherever the original differs from it.
        QVERIFY(std::get<SettingsPatch>(read).appliedTo(ReaderSettings{}) == original);
    }

    // --cfg writes what the window saves: the CFG line of the defaults, byte for byte.
    void cfgOfTheDefaults()
    {
        // The CFG line carries emulation, formats, arguments and the no-card text, but no Wiegand
        // bits, byte order or version, and it ends in CR LF.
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
        // Bit count and byte order are not part of a CFG line, so they are copied over by hand.
        // WithCfgSettings() must add the rest and leave these two alone for the result to equal
        // the original.
        ReaderSettings other;
        other.wiegandBits = original.wiegandBits;
        other.byteOrder = original.byteOrder;
        QVERIFY(vantrel::WithCfgSettings(other, std::get<vantrel::CfgSettings>(decoded)) ==
                original);
    }

    // The rows live in a shared header and the command-line tests check the same files, so a row
    // added or changed there has to suit both.
    void settingsFile_data() { vantrel::testing::addSettingsFileRows(); }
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
        // The patch goes over unusual(), not the defaults. Where the two differ, a row that
        // expects a default value passes only if the file set it, and a key the file lacks keeps
        // its unusual value.
        QCOMPARE(settingOf(std::get<SettingsPatch>(read).appliedTo(unusual()), key), value);
    }

    void optionsOverrideTheFile()
    {
        SettingsPatch file;
        file.wiegandBits = 34;
        file.noCard = "from file";
        SettingsPatch options;
        options.wiegandBits = 58;
        // Settings present in the options replace those of the file: 34 becomes 58, while the
        // no-card text, not set in the options, stays.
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
        // Changed with ZBOR named first but expected with ZNOC first: the order comes from
        // DifferingSettings(), not from the order of the changes.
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
            // Slots are numbered as in settingOf(): 2 is Mifare, 3 is HID. Each branch must
            // produce a value unlike the one in unusual(), such as 26 bits against 42, or there
            // would be no difference to find.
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
        // The lists are equal only with the same keys in the same order, so an extra key fails as
        // well as a missing one.
        QCOMPARE(found, keys);
    }
};

QTEST_APPLESS_MAIN(ReaderSettingsTest)
#include "reader_settings_test.moc"
