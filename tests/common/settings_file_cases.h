/*
 * Fills a Qt Test data table in which a row pairs the raw bytes of a settings file with its
 * expected outcome. A row is either a refusal, with text in `error` and nothing in `key` and
 * `value`, or an acceptance, with `error` empty and one setting to look up by its four-letter key.
 * The rows cover how the bytes are decoded, where a syntax error is placed, which member names and
 * types pass, and what becomes of settings the file leaves out. Bytes above 0x7F are written as
 * hex escapes, so this source's own encoding cannot alter them.
 */
#pragma once
// Settings files for `write --settings` and what becomes of each: one table of files for
// the core's reading (accepted or refused, and the value a setting takes) and for the
// command line's words (the refusal's text). Restated here, not taken from the code under
// test; a setting's value is given over the unusual settings of the core's test.

#include <QByteArray>
#include <QString>
#include <QtTest>

namespace vantrel::testing {

// Call it from a test's data function, since addColumn and newRow act on the table being filled
// there. A row streams its four values in the column order below. A bare literal goes in as a
// QString, which is why `file` and `value` entries are wrapped in QByteArray.
inline void addSettingsFileRows()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");    // part of the refusal, or empty
    QTest::addColumn<QString>("key");      // a setting to look at after applying
    QTest::addColumn<QByteArray>("value"); // its value over the unusual settings

    QTest::newRow("one member changes one setting") << QByteArray(R"({"wiegand":34})") << ""
                                                    << "ZWGD" << QByteArray("34");
    // "EM %d" is the value held before the file is applied; a settings object touches only what it
    // names.
    QTest::newRow("left-out members stay") << QByteArray(R"({"wiegand":34})") << ""
                                           << "ZFME" << QByteArray("EM %d");
    // The member is accepted rather than refused as unknown, yet it yields no ZVER value.
    QTest::newRow("version is never written") << QByteArray(R"({"version":"X"})") << ""
                                              << "ZVER" << QByteArray("");
    // With q7_emulation, formats and arguments and no settings-object member, this counts as a CFG
    // file, where a missing no_card means an empty text instead of "unchanged".
    QTest::newRow("CFG file without no_card empties it")
        << QByteArray("{\"q7_emulation\":\"0\",\"formats\":[\"a\",\"\",\"\",\"\",\"\"],"
                      "\"arguments\":[\"\",\"\",\"\",\"\",\"\"]}\r\n")
        << ""
        << "ZNOC" << QByteArray("");
    // A CFG file carries no byte order, so 76543210 is the order set beforehand.
    QTest::newRow("CFG file keeps the byte order")
        << QByteArray("{\"q7_emulation\":\"0\",\"formats\":[\"a\",\"\",\"\",\"\",\"\"],"
                      "\"arguments\":[\"\",\"\",\"\",\"\",\"\"]}\r\n")
        << ""
        << "ZBOR" << QByteArray("76543210");
    // The expected bytes are the earlier no-card text in Windows-1251. It ends in a spelled-out
    // backslash-r and backslash-n, not in control characters.
    QTest::newRow("partial object without no_card keeps it")
        << QByteArray(R"({"formats":["a","","","",""]})") << ""
        << "ZNOC" << QByteArray("\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\\r\\n");
    // After the mark EF BB BF, the bytes D0 94 D0 B0 decode to U+0414 U+0430, which Windows-1251
    // holds as C4 E0.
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
    // By card family: the families named take their values, the others keep theirs.
    QTest::newRow("a format by family") << QByteArray(R"({"formats":{"mifare":"M:%08X"}})") << ""
                                        << "ZFMM" << QByteArray("M:%08X");
    QTest::newRow("a format by family keeps the other families")
        << QByteArray(R"({"formats":{"mifare":"M:%08X"}})") << ""
        << "ZFME" << QByteArray("EM %d");
    QTest::newRow("arguments by family")
        << QByteArray(R"({"arguments":{"hid":"b3 b2","icode":"b6"}})") << ""
        << "ZARI" << QByteArray("b6");
    QTest::newRow("a family that is none") << QByteArray(R"({"formats":{"desfire":"x"}})")
                                           << "\"formats\" names no card family \"desfire\"; "
                                              "the families are \"default\", \"em_marine\", "
                                              "\"mifare\", \"hid\", \"icode\""
                                           << "" << QByteArray();
    QTest::newRow("a family's value not a text")
        << QByteArray(R"({"arguments":{"hid":5}})") << "\"arguments\" member \"hid\" is not a text"
        << "" << QByteArray();
    // Any tolerance here is for q7_emulation: a number in quotes is taken, and 2 is stored as 1.
    // The next row gives the number unquoted.
    QTest::newRow("q7 of 2 is on") << QByteArray(R"({"q7_emulation":"2"})") << ""
                                   << "ZDIR" << QByteArray("1");
    QTest::newRow("q7 of 0 is off") << QByteArray(R"({"q7_emulation":0})") << ""
                                    << "ZDIR" << QByteArray("0");

    QTest::newRow("not JSON") << QByteArray("wiegand=26") << "line 1, column 1: not JSON"
                              << "" << QByteArray();
    // Valid JSON, so the refusal concerns the top-level type and gives no line or column.
    QTest::newRow("an array") << QByteArray("[1,2]") << "not a JSON object"
                              << "" << QByteArray();
    QTest::newRow("no such Wiegand") << QByteArray(R"({"wiegand":27})") << "\"wiegand\""
                                     << "" << QByteArray();
    // 26 is a valid count, but unlike q7_emulation this member must be a JSON number.
    QTest::newRow("Wiegand as text") << QByteArray(R"({"wiegand":"26"})") << "\"wiegand\""
                                     << "" << QByteArray();
    QTest::newRow("byte order of four") << QByteArray(R"({"byte_order":"0123"})") << "eight digits"
                                        << "" << QByteArray();
    QTest::newRow("byte order with a letter")
        << QByteArray(R"({"byte_order":"0123456x"})") << "eight digits"
        << "" << QByteArray();
    QTest::newRow("four formats") << QByteArray(R"({"formats":["","","",""]})") << "five texts"
                                  << "" << QByteArray();
    QTest::newRow("q7 not a number") << QByteArray(R"({"q7_emulation":"yes"})") << "whole number"
                                     << "" << QByteArray();
    QTest::newRow("no_card a number") << QByteArray(R"({"no_card":5})") << "not a text"
                                      << "" << QByteArray();
    QTest::newRow("outside the code page")
        << QByteArray("{\"no_card\":\"\xE2\x98\x83\"}") << "code page"
        << "" << QByteArray();
    // One byte over the limit, placed in the fourth of the five texts, so the length check has to
    // look past the first. The row "250 bytes fit" holds the other side of the limit.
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
    // A single `version` member is enough to stop the file counting as CFG, so the absent no_card
    // leaves the old text in place.
    QTest::newRow("CFG members with a version are a settings object")
        << QByteArray(
               R"({"q7_emulation":"0","formats":["a","","","",""],"arguments":["","","","",""],)"
               R"("version":"x"})")
        << ""
        << "ZNOC" << QByteArray("\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB\\r\\n");
    // The same four bytes become C4 E0 in a settings object. Here they must come through
    // unchanged, as four code-page characters, and no_card itself does not stop the file being
    // CFG.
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
    // The valid no_card beside it does not save the file: one unknown name refuses the whole.
    QTest::newRow("member names are matched exactly")
        << QByteArray(R"({"Wiegand":34,"no_card":"x"})") << "unknown member \"Wiegand\""
        << "" << QByteArray();
    // Offsets count from 0: the text starts at byte 12, three Cyrillic letters take 12 to 17, the
    // space is 18 and FF is 19.
    QTest::newRow("not UTF-8: the byte offset")
        << QByteArray("{\"no_card\":\"\xD0\x9D\xD0\xB5\xD1\x82 \xFF\"}")
        << "byte offset 19 (0xFF) is not UTF-8"
        << "" << QByteArray();
    // The offset includes the three bytes of the mark: 3 + 12 = 15. C0 can never occur in UTF-8,
    // and the mark rules out falling back to the code page.
    QTest::newRow("not UTF-8 after a UTF-8 mark")
        << QByteArray("\xEF\xBB\xBF{\"no_card\":\"\xC0\xAF\"}") << "byte offset 15 (0xC0)"
        << "" << QByteArray();
    // 4294967330 is 2^32 + 34, so cutting it to 32 bits would give the acceptable 34.
    QTest::newRow("Wiegand beyond int range is not wrapped")
        << QByteArray(R"({"wiegand":4294967330})") << "\"wiegand\" must be a Wiegand bit count"
        << "" << QByteArray();
    QTest::newRow("Wiegand the tool does not offer")
        << QByteArray(R"({"wiegand":35})") << "\"wiegand\""
        << "" << QByteArray();
    // An underscore stands for a cleared position and counts towards the eight characters.
    QTest::newRow("byte order with cleared positions")
        << QByteArray(R"({"byte_order":"0123____"})") << ""
        << "ZBOR" << QByteArray("0123____");
    // Windows-1251 assigns no character to 0x98, so U+0098 (C2 98 in UTF-8) maps to that byte
    // itself.
    QTest::newRow("C1 control of an undefined byte")
        << QByteArray("{\"no_card\":\"a\xC2\x98\"}") << ""
        << "ZNOC" << QByteArray("a\x98");
    // In Windows-1251 byte 0x88 is the euro sign, so passing U+0088 through as 0x88 would change
    // the character.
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
    // The opening takes columns 1 to 12, the three letters 13 to 15, the quote 16 and the comma
    // 17, leaving the brace at 18. Counted in bytes it would be 21.
    QTest::newRow("columns count characters, not bytes")
        << QByteArray("{\"no_card\":\"\xD0\x9D\xD0\xB5\xD1\x82\",}") << "line 1, column 18:"
        << "" << QByteArray();
    // The TAB takes column 14 and the stray x is at 18. The expected position also shows that a
    // raw TAB inside a text is not itself the error.
    QTest::newRow("columns count a raw TAB as one")
        << QByteArray("{\"no_card\":\"a\tb\" x}") << "line 1, column 18:"
        << "" << QByteArray();
    QTest::newRow("250 bytes fit")
        << (QByteArray(R"({"no_card":")") + QByteArray(250, 'n') + "\"}") << ""
        << "ZNOC" << QByteArray(250, 'n');
    QTest::newRow("five texts or an object by family")
        << QByteArray(R"({"arguments":"b0"})")
        << "\"arguments\" must hold five texts, or an object of texts by card family "
           "(\"default\", "
           "\"em_marine\", \"mifare\", \"hid\", \"icode\")"
        << "" << QByteArray();
    // The refusal has to name the family as well as the member, since either of several texts
    // could be at fault.
    QTest::newRow("a family's text outside the code page")
        << QByteArray("{\"formats\":{\"icode\":\"\xE2\x98\x83\"}}")
        << "\"formats\" member \"icode\" holds characters the reader's code page cannot hold"
        << "" << QByteArray();
}

} // namespace vantrel::testing
