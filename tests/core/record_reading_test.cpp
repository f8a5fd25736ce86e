// The site's record read whatever it holds: each line the tool writes reads back as it was,
// a line of another shape is a fault naming its member (never a thrown exception or a
// wrapped number), and a record read line by line keeps its door states from the good
// lines and the numbers of the others.
#include "core/record_reading.h"

#include <QtTest>

#include <string>

using namespace vantrel;
using Kind = RecordLineFault::Kind;
using Expected = RecordLineFault::Expected;

Q_DECLARE_METATYPE(RecordLineFault)

namespace {

// A line as the tool writes it, with `members` (",\"ok\":1") in place of "ok" and the lists.
std::string line(const std::string& members)
{
    return R"({"time":"2026-12-14T10:00:00.000Z","command":"audit","door":"lobby-east",)"
           R"("port":"/dev/ttyUSB0","group":"lobby","result":"matches")" +
           members + "}";
}

RecordLineFault fault(Kind kind, std::string member = {}, Expected expected = Expected::Text,
                      std::string value = {})
{
    return {kind, std::move(member), expected, std::move(value)};
}

Site siteOfTwoDoors()
{
    Site site;
    site.doors.push_back({"lobby-east", "/dev/ttyUSB0", "lobby", "/dev/ttyUSB0", {}, {}, {}});
    site.doors.push_back({"lobby-west", "/dev/ttyUSB1", "lobby", "/dev/ttyUSB1", {}, {}, {}});
    return site;
}

} // namespace

class RecordReadingTest : public QObject
{
    Q_OBJECT
private slots:
    void linesTheToolWritesReadBack()
    {
        RecordLine written{"2026-12-14T10:00:00.000Z",
                           "apply",
                           "lobby-east",
                           "rfc2217://10.0.4.17:7004",
                           "lobby",
                           true,
                           "firmware loaded; 2 settings written",
                           true,
                           "1.06",
                           "1.07",
                           {{"ZFMM", "M:%08X", "%08X"}, {"ZWGD", 34, 26}},
                           {{"ZWGD", 0, 99}, {"ZFMH", nullptr, ""}},
                           {{"9f3c0a17b2d4e6f8", "ana", "laptop-7", "1.4.0"}, "5ea1", "5e77", ""}};
        const auto settingName = [](std::string_view key) { return "name of " + std::string(key); };
        for (const auto& json : {RecordJson(written), RecordJson(written, settingName)}) {
            const auto read = ReadRecordLine(json.dump());
            QVERIFY(std::holds_alternative<RecordLine>(read));
            QCOMPARE(std::get<RecordLine>(read), written);
        }
        // A newer writer's members are no reason to skip its lines.
        const auto newer =
            ReadRecordLine(line(R"(,"ok":true,"run":"7f3a","sha256":{"site":"ab"})"));
        QVERIFY(std::holds_alternative<RecordLine>(newer));
        QVERIFY(std::get<RecordLine>(newer).ok);
    }

    void linesOfAnotherShape_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<RecordLineFault>("expected");
        QTest::newRow("not JSON") << std::string("apply ran at ten") << fault(Kind::NotJson);
        QTest::newRow("torn by a power cut")
            << std::string("{\"time\":\"2026-12-14T10:00:00Z\",\"door\":\"lob")
            << fault(Kind::NotJson);
        QTest::newRow("a list") << std::string("[1,2]") << fault(Kind::NotAnObject);
        // Half a million levels in one line: read without the stack running out.
        QTest::newRow("nested deep")
            << std::string(500000, '[') + std::string(500000, ']') << fault(Kind::NotAnObject);
        QTest::newRow("no door") << std::string(R"({"time":"2026-12-14T10:00:00Z","ok":true})")
                                 << fault(Kind::MissingMember, "door");
        QTest::newRow("door a number") << std::string(R"({"time":"t","door":5})")
                                       << fault(Kind::WrongType, "door", Expected::Text, "5");
        for (const char* ok : {"1", "0", "null", "\"true\""})
            QTest::addRow("ok %s", ok) << line(std::string(R"(,"ok":)") + ok)
                                       << fault(Kind::WrongType, "ok", Expected::TrueOrFalse, ok);
        QTest::newRow("matches a text")
            << line(R"(,"ok":true,"matches":"yes")")
            << fault(Kind::WrongType, "matches", Expected::TrueFalseOrNull, "\"yes\"");
        QTest::newRow("a version as a number")
            << line(R"(,"ok":true,"version_before":1.07)")
            << fault(Kind::WrongType, "version_before", Expected::TextOrNull, "1.07");
        QTest::newRow("changes a text where a list is")
            << line(R"(,"ok":true,"changes":"ZWGD")")
            << fault(Kind::WrongType, "changes", Expected::List, "\"ZWGD\"");
        QTest::newRow("a change a text where an object is")
            << line(R"(,"ok":true,"changes":[{"key":"ZWGD","before":34,"after":26},"ZFMM"])")
            << fault(Kind::WrongType, "changes[1]", Expected::Object, "\"ZFMM\"");
        QTest::newRow("a change without its key")
            << line(R"(,"ok":true,"changes":[{"before":34,"after":26}])")
            << fault(Kind::MissingMember, "changes[0].key");
        QTest::newRow("a format as an object")
            << line(R"(,"ok":true,"changes":[{"key":"ZFMM","before":{"a":1},"after":"%08X"}])")
            << fault(Kind::WrongType, "changes[0].before", Expected::TextOrNull, R"({"a":1})");
        QTest::newRow("a Wiegand type as a text")
            << line(R"(,"ok":true,"changes":[{"key":"ZWGD","before":"34","after":26}])")
            << fault(Kind::WrongType, "changes[0].before", Expected::Number, "\"34\"");
        // Each of these came out as some other bit count before.
        for (const char* bits : {"1e300", "-1", "100", "26.5", "2147483648"})
            QTest::addRow("a Wiegand type of %s", bits)
                << line(std::string(R"(,"ok":true,"differences":[{"key":"ZWGD","held":)") + bits +
                        R"(,"wanted":26}])")
                << fault(Kind::OutOfRange, "differences[0].held", Expected::Number,
                         nlohmann::json::parse(bits).dump());
        QTest::newRow("longer than any record line")
            << line(",\"ok\":true,\"result\":\"" + std::string(kMaxRecordLineBytes, 'x') + "\"")
            << fault(Kind::TooLong);
    }
    void linesOfAnotherShape()
    {
        QFETCH(std::string, text);
        QFETCH(RecordLineFault, expected);
        const auto read = ReadRecordLine(text);
        QVERIFY(std::holds_alternative<RecordLineFault>(read));
        QCOMPARE(std::get<RecordLineFault>(read), expected);
        QVERIFY(!ParseRecordLine(text));
    }

    // The report's states come from the good lines only; the others are kept by number.
    void readsARecordLineByLine()
    {
        const std::string good = line(R"(,"ok":true,"matches":true,"version_before":"1.07")");
        const std::string differs =
            R"({"time":"2026-12-14T11:00:00Z","door":"lobby-east","ok":false,"matches":false,)"
            R"("differences":[{"key":"ZWGD","held":34,"wanted":26}]})";
        RecordReading reading(siteOfTwoDoors());
        reading.addLine(good);                                         // 1
        reading.addLine(R"({"time":"t","door":"lobby-east","ok":1})"); // 2
        reading.addLine("");                                           // 3: nothing lost
        reading.addLine(differs);                                      // 4
        reading.addOverlongLine();                                     // 5
        reading.addLine(R"({"time":"t","door":"lobby-east","ok":true,"matches":true,)"
                        R"("differences":[{"key":"ZWGD","held":1e300}]})"); // 6
        const std::vector<SkippedRecordLine> expected = {
            {2, fault(Kind::WrongType, "ok", Expected::TrueOrFalse, "1")},
            {5, fault(Kind::TooLong)},
            {6, fault(Kind::OutOfRange, "differences[0].held", Expected::Number, "1e+300")}};
        QCOMPARE(reading.skipped(), expected);
        QCOMPARE(reading.skippedCount(), std::int64_t(3));
        const auto states = reading.states();
        QCOMPARE(int(states.size()), 2);
        QCOMPARE(states[0].matches, std::optional<bool>(false));
        QCOMPARE(states[0].differences.front().held, nlohmann::ordered_json(34));
        QCOMPARE(states[0].version, std::string("1.07"));
        QVERIFY(!states[1].hasResult);

        // However many there are, the first are named and all are counted.
        for (int i = 0; i < 1000; ++i)
            reading.addLine("not a record line");
        QCOMPARE(reading.skipped().size(), RecordReading::kNamedSkippedLines);
        QCOMPARE(reading.skippedCount(), std::int64_t(1003));
        QCOMPARE(reading.skipped().back().line, std::int64_t(6 + 97));
    }

    // The first page's period and runs, and the doors' histories, from the same lines.
    void overviewAndHistories()
    {
        const auto at = [](const char* time, const char* door, const char* run,
                           const char* command) {
            std::string members = std::string("{\"time\":\"") + time + "\",\"door\":\"" + door +
                                  "\",\"command\":\"" + command + "\",\"ok\":true";
            if (*run)
                members +=
                    std::string(",\"run\":\"") + run + "\",\"user\":\"ana\",\"host\":\"bench-2\"";
            return members + "}";
        };
        RecordReading reading(siteOfTwoDoors(), HistoryKeeping{2, {}});
        reading.addLine(at("2026-12-10T08:00:00.000Z", "lobby-east", "", "audit"));   // 1
        reading.addLine(at("2026-12-14T09:00:00.000Z", "lobby-east", "r1", "apply")); // 2
        reading.addLine(at("2026-12-14T09:00:01.000Z", "lobby-west", "r1", "apply")); // 3
        reading.addLine("torn");                                                      // 4
        reading.addLine(at("2026-12-15T14:00:00.000Z", "lobby-east", "r2", "audit")); // 5
        reading.addLine(at("2026-12-11T08:00:00.000Z", "lobby-west", "", "audit"));   // 6
        reading.addLine(at("2026-12-16T07:00:00.000Z", "gone-door", "r3", "audit"));  // 7
        const RecordOverview& o = reading.overview();
        QCOMPARE(o.firstTime(), std::string("2026-12-10T08:00:00.000Z"));
        QCOMPARE(o.lastTime(), std::string("2026-12-16T07:00:00.000Z"));
        QCOMPARE(o.lines(), std::int64_t(6));
        const std::vector<RecordRun> runs = {
            {"r3", "ana", "bench-2", "", "audit", "2026-12-16T07:00:00.000Z",
             "2026-12-16T07:00:00.000Z", 1},
            {"r2", "ana", "bench-2", "", "audit", "2026-12-15T14:00:00.000Z",
             "2026-12-15T14:00:00.000Z", 1},
            {"r1", "ana", "bench-2", "", "apply", "2026-12-14T09:00:00.000Z",
             "2026-12-14T09:00:01.000Z", 2},
            // A writer's lines without a run id, one entry for each command.
            {"", "", "", "", "audit", "2026-12-10T08:00:00.000Z", "2026-12-11T08:00:00.000Z", 2}};
        QCOMPARE(o.runs(), runs);
        // The newest two of a door's three lines, newest first, with their line numbers.
        const auto east = reading.history("lobby-east");
        QCOMPARE(int(east.size()), 2);
        QCOMPARE(east[0].line, std::int64_t(5));
        QCOMPARE(east[1].line, std::int64_t(2));
        QCOMPARE(east[1].record.identity.run.run, std::string("r1"));
        QCOMPARE(reading.historyLines("lobby-east"), std::int64_t(3));
        QCOMPARE(reading.historyLines("gone-door"), std::int64_t(0));

        // One door's whole history, and none of the others'.
        RecordReading one(siteOfTwoDoors(), HistoryKeeping{SIZE_MAX, "lobby-west"});
        for (int i = 0; i < 5; ++i)
            one.addLine(
                at("2026-12-14T09:00:00.000Z", i % 2 ? "lobby-east" : "lobby-west", "", "audit"));
        QCOMPARE(int(one.history("lobby-west").size()), 3);
        QCOMPARE(one.history("lobby-west").front().line, std::int64_t(5));
        QVERIFY(one.history("lobby-east").empty());
    }

    void firstLineOfARecord_data()
    {
        QTest::addColumn<std::string>("firstLine");
        QTest::addColumn<bool>("isRecord");
        QTest::newRow("a record line") << line(R"(,"ok":true)") << true;
        QTest::newRow("one with an odd member, the report's to skip") << line(R"(,"ok":1)") << true;
        QTest::newRow("the first write, cut short") << std::string("{\"time\":\"2026-12-") << true;
        QTest::newRow("a shell script") << std::string("#!/bin/sh") << false;
        QTest::newRow("a site file") << std::string("name = \"Riverside\"") << false;
        QTest::newRow("a settings file")
            << std::string(R"({"formats":["%08X"],"wiegand":26})") << false;
        QTest::newRow("another program's JSON lines")
            << std::string(R"({"level":"info","time":"2026-12-14"})") << false;
        QTest::newRow("a blank line") << std::string() << false;
    }
    void firstLineOfARecord()
    {
        QFETCH(std::string, firstLine);
        QFETCH(bool, isRecord);
        QCOMPARE(BeginsAsRecord(firstLine), isRecord);
    }
};

QTEST_GUILESS_MAIN(RecordReadingTest)
#include "record_reading_test.moc"
