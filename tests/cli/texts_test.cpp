// The command line's words for what the core reports as data. The refusals of settings
// files were checked in tests/core/reader_settings_test.cpp while the core still wrote
// them; they moved here, with the same files.
#include "cli/output/texts.h"
#include "core/config_commands.h"
#include "link/firmware_upload.h"

#include <QtTest>

#include <variant>

class TextsTest : public QObject
{
    Q_OBJECT
private slots:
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
        QTest::newRow("five texts or an object by family")
            << QByteArray(R"({"arguments":"b0"})")
            << "\"arguments\" must hold five texts, or an object of texts by card family "
               "(\"default\", "
               "\"em_marine\", \"mifare\", \"hid\", \"icode\")"
            << "" << QByteArray();
        // By card family: a fault names the family as the file does.
        QTest::newRow("a family that is none") << QByteArray(R"({"formats":{"desfire":"x"}})")
                                               << "\"formats\" names no card family \"desfire\"; "
                                                  "the families are \"default\", \"em_marine\", "
                                                  "\"mifare\", \"hid\", \"icode\""
                                               << "" << QByteArray();
        QTest::newRow("a family's value not a text") << QByteArray(R"({"arguments":{"hid":5}})")
                                                     << "\"arguments\" member \"hid\" is not a text"
                                                     << "" << QByteArray();
        QTest::newRow("a family's text outside the code page")
            << QByteArray("{\"formats\":{\"icode\":\"\xE2\x98\x83\"}}")
            << "\"formats\" member \"icode\" holds characters the reader's code page cannot hold"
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
        const auto read =
            vantrel::ReadSettingsFile(std::string_view(file.constData(), std::size_t(file.size())));
        QCOMPARE(std::holds_alternative<vantrel::SettingsFileError>(read), !error.isEmpty());
        if (error.isEmpty())
            return;
        const QString message =
            vantrel::cli::texts::settingsFileError(std::get<vantrel::SettingsFileError>(read));
        QVERIFY2(message.contains(error), qPrintable(message));
    }

    // A site's refused settings or ROM file is worded as write and flash word that file, at
    // the place the site names it.
    void siteFaults()
    {
        using namespace vantrel;
        namespace texts = cli::texts;
        SiteFault settings;
        settings.kind = SiteFault::Kind::SettingsRefused;
        settings.where = {3, 12};
        settings.path = "/site/broken.json";
        settings.settingsError.kind = SettingsFileError::Kind::NotWiegandBits;
        settings.settingsError.member = "wiegand";
        QCOMPARE(texts::siteFaultAt(QStringLiteral("site.toml"), settings),
                 QStringLiteral("site.toml:3:12: /site/broken.json: \"wiegand\" must be a Wiegand "
                                "bit count: 26, 34, "
                                "37, 40, 42, 50 or 58"));
        SiteFault rom;
        rom.kind = SiteFault::Kind::RomRefused;
        rom.path = "/site/bad.ROM";
        rom.romProblem = RomProblem::TooShort;
        QCOMPARE(texts::siteFault(rom),
                 QStringLiteral("/site/bad.ROM: ") + texts::romProblem(RomProblem::TooShort));
        TargetFault door{TargetFault::Kind::UnknownDoor, "lobby-esat", "lobby-east"};
        QCOMPARE(texts::targetFault(door),
                 QStringLiteral("the site has no door 'lobby-esat'; did you mean "
                                "'lobby-east'? ('vantrel-cli doors' lists them)"));
    }

    // Every command words the conversation's outcomes alike: the time-outs from their
    // constants, a block counted from 1 of all blocks.
    void conversation()
    {
        using namespace vantrel;
        namespace texts = cli::texts;
        QCOMPARE(texts::readNotAnswered(), QStringLiteral("ZGET: no reply within 5000 ms"));
        QCOMPARE(texts::notAcknowledged("ZNOC", std::chrono::milliseconds{1000}),
                 QStringLiteral("ZNOC: no acknowledgement within 1000 ms"));
        QCOMPARE(texts::keyAndName("ZFMM"), QStringLiteral("ZFMM (format Mifare)"));
        QCOMPARE(texts::heldOtherValues({"ZNOC", "ZARE"}),
                 QStringLiteral("verify: the reader holds other values for ZNOC (no-card text), "
                                "ZARE (arguments Em Marine)"));

        UploadOutcome lost;
        lost.result = kUploadBlockNotAcknowledged;
        lost.portLost = true;
        lost.failedBlock = 8;
        QCOMPARE(texts::uploadFailure(lost, 20),
                 QStringLiteral("block 9 of 20: the port went away; the reader waits in its "
                                "boot-loader for a new upload"));
        UploadOutcome silent = lost;
        silent.portLost = false;
        QCOMPARE(texts::uploadFailure(silent, 20),
                 QStringLiteral("block 9 of 20: no ASK106 within 2000 ms"));
        UploadOutcome done;
        QCOMPARE(texts::uploadFailure(done, 1), QStringLiteral("firmware loaded (1 block)"));

        PortOpenFailure late;
        late.cause = PortOpenFailure::Cause::ConnectTimeout;
        late.device = QStringLiteral("192.0.2.1:4001");
        QCOMPARE(texts::openFailure(late),
                 QStringLiteral("cannot open the port: 192.0.2.1:4001: no answer within 3 s"));
        QCOMPARE(texts::romProblem(RomProblem::TooLarge),
                 QStringLiteral("not a ROM file: larger than 16 MiB"));
    }

    // flash and station word an upload's progress alike: the time left once a block is
    // done, rounded up, and none once the last block is.
    void firmwareProgress_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<QString>("said");
        QTest::newRow("greeted") << 0 << 114 << 300 << "block 0 of 114, 0%";
        QTest::newRow("under way") << 25 << 114 << 6000 << "block 25 of 114, 21%, 22 s left";
        QTest::newRow("a fast start") << 1 << 3 << 1 << "block 1 of 3, 33%, 1 s left";
        QTest::newRow("the last") << 114 << 114 << 27000 << "block 114 of 114, 100%";
    }
    void firmwareProgress()
    {
        QFETCH(int, done);
        QFETCH(int, blocks);
        QFETCH(int, elapsedMs);
        QFETCH(QString, said);
        QCOMPARE(vantrel::cli::texts::firmwareProgress(done, blocks,
                                                       std::chrono::milliseconds{elapsedMs}),
                 said);
    }

    // A line that went away is said by what the link reports of it: the system's words,
    // the server's close, and inside TLS what the close means.
    void lineLoss_data()
    {
        using vantrel::LineLoss;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("said");
        const auto row = [](const char* name, LineLoss::Kind kind, const char* systemText,
                            const char* said) {
            QTest::newRow(name) << int(kind) << QString::fromUtf8(systemText)
                                << QString::fromUtf8(said);
        };
        row("system", LineLoss::Kind::System, "Input/output error",
            "the port went away (Input/output error)");
        row("system, no words", LineLoss::Kind::System, "", "the port went away");
        row("server closed", LineLoss::Kind::ServerClosed, "",
            "the port went away (the device server closed the connection)");
        row("no client certificate", LineLoss::Kind::ClientCertificateRequired, "",
            "the port went away (the device server closed the connection after TLS began: it asks "
            "for a client "
            "certificate and none was given)");
        row("client certificate refused", LineLoss::Kind::ClientCertificateRefused, "",
            "the port went away (the device server closed the connection after TLS began: it "
            "refused the client "
            "certificate)");
        row("TLS on a plain name", LineLoss::Kind::TlsOnPlainName, "",
            "the port went away (the device server speaks TLS: name it rfc2217+tls://gw:7004)");
        row("telnet on a raw name", LineLoss::Kind::TelnetOnRawPort, "",
            "the port went away (gw:7004: a telnet (RFC 2217) port, not raw TCP: name it "
            "rfc2217+tls://gw:7004)");
    }
    void lineLoss()
    {
        QFETCH(int, kind);
        QFETCH(QString, systemText);
        QFETCH(QString, said);
        vantrel::LineLoss loss;
        loss.kind = vantrel::LineLoss::Kind(kind);
        loss.systemText = systemText;
        loss.device = QStringLiteral("gw:7004");
        loss.suggestedName = QStringLiteral("rfc2217+tls://gw:7004");
        QCOMPARE(vantrel::cli::texts::portWentAway(loss), said);
        QCOMPARE(vantrel::cli::texts::portWentAway(), QStringLiteral("the port went away"));
    }
};

QTEST_GUILESS_MAIN(TextsTest)
#include "texts_test.moc"
