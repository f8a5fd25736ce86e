// vantrel-cli report on whatever record it is given: a line of another shape is skipped and
// named (on stderr and on the report's first page), never the end of the report; a reader's
// text that a spreadsheet would run as a formula lands in the CSV as text. And the record
// a site names, when it may not be one, refuses the site for every command that loads it.
#include "cli/support/cli_process.h"
#include "common/test_files.h"
#include "reader_sim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::fileContents;
using vantrel::testing::report;
using vantrel::testing::runCli;
using vantrel::testing::writeFile;

namespace {

// A line as apply writes it, for door d1, with `members` after "result".
QByteArray recordLine(const QByteArray& members)
{
    // The members are pasted in right before the closing brace, so they have to start with a comma
    // or be empty. The line carries no run and no digests, which is why report calls the site at
    // the last read unknown for it.
    return R"({"time":"2026-12-14T10:00:00.000Z","command":"apply","door":"d1",)"
           R"("port":"tcp://127.0.0.1:4001","group":"lobby","ok":true,"result":"1 set")" +
           members + "}\n";
}

// Lowercase hex, the form in which the record lines and the page are expected to show digests.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A site of two doors in one group, as the standing cases read it.
const QByteArray kTwoDoorSite = "name = \"Riverside\"\nrecord = \"judged.jsonl\"\n"
                                "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                "d1 = { port = \"tcp://127.0.0.1:4001\", group = \"lobby\" }\n"
                                "d2 = { port = \"tcp://127.0.0.1:4002\", group = \"lobby\" }\n";
// judgedLine() hashes these exact bytes and the standing cases write the same bytes to lobby.json.
// Both must come from this constant, or every "site" line would count as judged against edited
// settings.
const QByteArray kLobbySettings = "{\"wiegand\":26}";

// A line about `door` at minute `minute`: "match", "differ" or "fail" (the reader could not
// be read), judged against `against`: "site" (the site as the test writes it), "edited" (a
// site file since edited), "settings" (group settings since edited) or "old" (no digests).
QByteArray judgedLine(const char* door, int minute, const QByteArray& found,
                      const QByteArray& against)
{
    // Any word other than "match" or "differ" gives null, meaning that nothing was compared. "ok"
    // is true for "match" alone, so a line that differs is not ok although the reader was read.
    const QByteArray matches = found == "match" ? "true" : found == "differ" ? "false" : "null";
    // The minute is padded to two digits, so 4 becomes 10:04:00. Port 4001 is written for every
    // door, also for d2, so a test must not expect d2's own port in what comes from these lines.
    QByteArray line =
        "{\"time\":\"2026-12-14T10:" + QByteArray::number(minute).rightJustified(2, '0') +
        ":00.000Z\",\"command\":\"audit\",\"door\":\"" + door +
        "\",\"port\":\"tcp://127.0.0.1:4001\",\"group\":\"lobby\",\"ok\":" +
        (found == "match" ? "true" : "false") + ",\"result\":\"" + found +
        "\",\"matches\":" + matches;
    // "old" leaves out the run, user and host along with both digests. "edited" spoils the site
    // digest alone and "settings" the settings digest alone, so each row shows that one mismatch
    // is enough.
    if (against != "old")
        line += ",\"run\":\"7f3a09c2d4e1b650\",\"user\":\"ana\",\"host\":\"bench-2\","
                "\"site_sha256\":\"" +
                (against == "edited" ? sha256("an older site") : sha256(kTwoDoorSite)) +
                "\",\"settings_sha256\":\"" +
                (against == "settings" ? sha256("{}") : sha256(kLobbySettings)) + "\"";
    return line + "}\n";
}

} // namespace

// The cases share one course: write a site, its settings and a record by hand, run the report
// command on them, then compare stdout, stderr and the page. Rows that reuse file names with other
// contents work in a QTemporaryDir of their own; the malformed lines and the formula case use the
// shared folder.
class ReportTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first case. The sites odd.toml and formulas.toml both name
    // the lobby.json written here and could not be loaded without it.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        writeFile(dir_.filePath("lobby.json"), R"({"wiegand":26})");
    }

    // "why" is the exact tail of the message on stderr, so a row fixes the member's path, the
    // value as it is shown and the reason. The lines that parse carry a time and a door, leaving a
    // single member to object to.
    void skipsLinesOfAnotherShape_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("why");
        // Numbers, null and the text "true" are not converted: taking 0 or null for false would
        // turn a malformed line into a failed command on the report.
        QTest::newRow("ok 1") << QByteArray(R"({"time":"t","door":"d1","ok":1})")
                              << R"("ok" is 1, not true or false)";
        QTest::newRow("ok 0") << QByteArray(R"({"time":"t","door":"d1","ok":0})")
                              << R"("ok" is 0, not true or false)";
        QTest::newRow("ok null") << QByteArray(R"({"time":"t","door":"d1","ok":null})")
                                 << R"("ok" is null, not true or false)";
        QTest::newRow("ok \"true\"") << QByteArray(R"({"time":"t","door":"d1","ok":"true"})")
                                     << R"("ok" is "true", not true or false)";
        // 1e300 is valid JSON but far outside the range of an int, so it has to be refused as a
        // double before any conversion. The message names the element, differences[0].held, and
        // prints the number as 1e+300.
        QTest::newRow("a Wiegand type of 1e300")
            << QByteArray(R"({"time":"t","door":"d1","ok":true,"matches":false,)"
                          R"("differences":[{"key":"ZWGD","held":1e300,"wanted":26}]})")
            << R"("differences[0].held" is 1e+300, no Wiegand type (0 to 99 bits))";
        QTest::newRow("a text where the changes are")
            << QByteArray(R"({"time":"t","door":"d1","ok":true,"changes":"all of them"})")
            << R"("changes" is "all of them", not a list)";
        // The list itself is fine here and its element is not, so the path carries the index:
        // changes[0].
        QTest::newRow("a text where a change is")
            << QByteArray(R"({"time":"t","door":"d1","ok":true,"changes":["ZWGD"]})")
            << R"("changes[0]" is "ZWGD", not an object)";
        QTest::newRow("written by hand")
            << QByteArray("checked d1 by hand, all fine") << "not JSON";
        // A line torn by a power cut is not always the last one: here a good line follows it, as
        // happens when a later command appends to the record.
        QTest::newRow("torn by a power cut")
            << QByteArray("{\"time\":\"2026-12-14T10:00:00Z\",\"door\":\"d") << "not JSON";
    }
    void skipsLinesOfAnotherShape()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, why);
        // A name with "%2" in it is printed as it is.
        const QString record = dir_.filePath("odd-%2.jsonl");
        // The odd line between two good ones: the second is still the door's latest.
        writeFile(record, recordLine(R"(,"matches":true,"version_before":"1.06")") + line + "\n" +
                              recordLine(R"(,"matches":true,"version_before":"1.07")"));
        // The record is named relative to the site file, so both have to lie in the same folder.
        const QString site = dir_.filePath("odd.toml");
        writeFile(site, "record = \"odd-%2.jsonl\"\n[groups.lobby]\nsettings = \"lobby.json\"\n"
                        "[doors]\nd1 = { port = \"tcp://127.0.0.1:4001\", group = \"lobby\" }\n");
        const QString html = dir_.filePath("odd.html");
        const CliRun run = runCli({"report", "--site", site, "--html", html, "--csv", "-"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        // The whole of stderr is compared, so the two good lines must cause no message. The "%2"
        // in the path catches a message built by chained arg() calls, where a later argument would
        // replace it.
        QCOMPARE(QString::fromUtf8(run.err), record + ":2: line skipped: " + why + "\n");
        // Version 1.07 comes from the third line and 1.06 from the first, so this row shows that
        // reading went on past the odd line. The leading line break pins the match to the start of
        // a row.
        QVERIFY2(run.out.contains(
                     "\r\nd1,lobby,tcp://127.0.0.1:4001,1.07,site at its last read unknown,"),
                 run.out.constData());
        QVERIFY(fileContents(html).contains(
            "<p class=\"meta skipped\" id=\"skipped\">The record's line 2 could not be read"));
    }

    // Text from a reader or a site file that a spreadsheet would take for a formula.
    void csvCellsAreInert()
    {
        // The two lines cover the ways such a cell can begin: "=" and "@" for d1, "+", "-" and a
        // tab for d2. They sit in the port, version and result members, so no column is left to be
        // escaped by luck.
        const QString record = dir_.filePath("formulas.jsonl");
        writeFile(record,
                  R"({"time":"2026-12-14T10:00:00.000Z","command":"audit","door":"d1",)"
                  "\"port\":\"=cmd|' /C calc'!A0\",\"group\":\"lobby\",\"ok\":false,"
                  "\"result\":\"@SUM(A1:A9)\",\"matches\":true,"
                  "\"version_before\":\"=HYPERLINK(\\\"http://x.example/\\\",\\\"open\\\")\"}"
                  "\n"
                  R"({"time":"2026-12-14T10:00:01.000Z","command":"audit","door":"d2",)"
                  R"("port":"+1-2","group":"lobby","ok":false,"result":"\tx","matches":true,)"
                  R"("version_before":"-1+2"})"
                  "\n");
        const QString site = dir_.filePath("formulas.toml");
        writeFile(site, "record = \"formulas.jsonl\"\n[groups.lobby]\nsettings = \"lobby.json\"\n"
                        "[doors]\nd1 = { port = \"tcp://127.0.0.1:4001\", group = \"lobby\" }\n"
                        "d2 = { port = \"tcp://127.0.0.1:4002\", group = \"lobby\" }\n");
        const QString html = dir_.filePath("formulas.html");
        const CliRun run = runCli({"report", "--site", site, "--csv", "-", "--html", html});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QList<QByteArray> rows = run.out.split('\n');
        // A header, two doors and the empty piece behind the last line break make four.
        QCOMPARE(rows.size(), 4);
        // An apostrophe in front turns the cell into text. In the version cell it stands inside
        // the CSV quotes, which are there because the text has quotes of its own, each of them
        // doubled. The row ends in \r because the split was made at \n alone.
        QCOMPARE(rows[1], QByteArray("d1,lobby,'=cmd|' /C calc'!A0,\"'=HYPERLINK(\"\"http://"
                                     "x.example/\"\",\"\"open\"\")\",site at its last read unknown,"
                                     "2026-12-14T10:00:00.000Z,,,'@SUM(A1:A9),audit,2026-12-14T10:"
                                     "00:00.000Z,site at its last read unknown,true\r"));
        // The apostrophe also goes before a sign or a tab, although "+1-2" needs no CSV quoting.
        QCOMPARE(rows[2],
                 QByteArray("d2,lobby,'+1-2,'-1+2,site at its last read unknown,2026-12-"
                            "14T10:00:01.000Z,,,'\tx,audit,2026-12-14T10:00:01.000Z,site at "
                            "its last read unknown,true\r"));
        // The page shows the text as it is, escaped.
        const QByteArray page = fileContents(html);
        // The apostrophe belongs to the CSV alone: on the page the cell begins with "=".
        QVERIFY(page.contains("<td class=\"port\">=cmd|' /C calc'!A0</td>"));
        QVERIFY(page.contains("=HYPERLINK(&quot;http://x.example/&quot;,&quot;open&quot;)"));
    }

    // Each door judged against the site as it was at its last read; the summary counts the
    // rows, and a group's settings are what "every door holds" only when every door does.
    void standingsOnThePage_data()
    {
        // Each door is counted under one figure, so the eight numbers of a row add up to 2. A new
        // row has to keep that sum.
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("d1");
        QTest::addColumn<QString>("d2");
        QTest::addColumn<QString>("figures"); // matching differing changed unknown unreached never
                                              // interrupted not-stored
        QTest::newRow("both match this site")
            << judgedLine("d1", 1, "match", "site") + judgedLine("d2", 2, "match", "site")
            << "matches"
            << "matches"
            << "2 0 0 0 0 0 0 0";
        QTest::newRow("one differs")
            << judgedLine("d1", 1, "match", "site") + judgedLine("d2", 2, "differ", "site")
            << "matches"
            << "differs"
            << "1 1 0 0 0 0 0 0";
        // The line says d1 matched, but it was judged against another site file. A verdict on an
        // older site is neither a match nor a difference now, so d1 counts as changed.
        QTest::newRow("the site file edited since")
            << judgedLine("d1", 1, "match", "edited") + judgedLine("d2", 2, "match", "site")
            << "site changed since its last read"
            << "matches"
            << "1 0 1 0 0 0 0 0";
        // The same holds for a difference: d2 differed from settings that have been edited since,
        // so it counts as changed and the differing figure stays 0.
        QTest::newRow("the group's settings edited since")
            << judgedLine("d1", 1, "match", "site") + judgedLine("d2", 2, "differ", "settings")
            << "matches"
            << "site changed since its last read"
            << "1 0 1 0 0 0 0 0";
        // Without digests there is no telling whether the site is still the one that was read, so
        // the match is not counted as one.
        QTest::newRow("read by a writer that kept no digest")
            << judgedLine("d1", 1, "match", "old") + judgedLine("d2", 2, "match", "site")
            << "site at its last read unknown"
            << "matches"
            << "1 0 0 1 0 0 0 0";
        // The match at minute 2 is followed by a failure at minute 3. The latest line decides the
        // standing, while the earlier match remains as what is last known.
        QTest::newRow("the latest audit could not open it")
            << judgedLine("d1", 1, "match", "site") + judgedLine("d2", 2, "match", "site") +
                   judgedLine("d2", 3, "fail", "site")
            << "matches"
            << "not reached"
            << "1 0 0 0 1 0 0 0";
        // The record has no line at all for d2, which is told apart from a door whose latest read
        // failed.
        QTest::newRow("one never reached") << judgedLine("d1", 1, "match", "site") << "matches"
                                           << "never reached"
                                           << "1 0 0 0 0 1 0 0";
        // An apply cut off after its intent; one whose writes were never stored.
        QTest::newRow("cut off while being changed")
            << judgedLine("d1", 1, "match", "site") + judgedLine("d2", 2, "match", "site") +
                   R"({"time":"2026-12-14T10:03:00.000Z","command":"apply","phase":"intent",)"
                   R"("door":"d1","group":"lobby","ok":false,"result":"",)"
                   R"("sending":[{"key":"ZWGD","before":26,"after":34}]})"
                   "\n"
            << "interrupted while being changed"
            << "matches"
            << "1 0 0 0 0 0 1 0";
        // The closing brace before the newline occurs once in the line, so the replacement adds
        // the member at its end.
        QByteArray unstored = judgedLine("d1", 1, "differ", "site");
        unstored.replace("}\n", ",\"stored\":\"no\"}\n");
        // The match at minute 2 does not clear the "stored":"no" of minute 1: the reader holds the
        // right values, yet they were not stored. The door is therefore counted under its own
        // figure and not under matching.
        QTest::newRow("matches but not stored") << unstored + judgedLine("d1", 2, "match", "site") +
                                                       judgedLine("d2", 3, "match", "site")
                                                << "matches but not stored"
                                                << "matches"
                                                << "1 0 0 0 0 0 0 1";
    }
    void standingsOnThePage()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, d1);
        QFETCH(QString, d2);
        QFETCH(QString, figures);
        QTemporaryDir dir;
        writeFile(dir.filePath("lobby.json"), kLobbySettings);
        writeFile(dir.filePath("judged.toml"), kTwoDoorSite);
        // The name is fixed by kTwoDoorSite, which names judged.jsonl as its record.
        writeFile(dir.filePath("judged.jsonl"), record);
        const QString html = dir.filePath("judged.html");
        const CliRun run =
            runCli({"report", "--site", dir.filePath("judged.toml"), "--html", html, "--csv", "-"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QList<QByteArray> rows = run.out.split('\n');
        // The empty cell between the port and the standing is the firmware version, which none of
        // the record lines here gives.
        QVERIFY2(rows[1].startsWith("d1,lobby,tcp://127.0.0.1:4001,," + d1.toUtf8() + ","),
                 rows[1].constData());
        // The check starts at the empty version cell because the port of d2 depends on the row:
        // the record lines name 4001 for it, the site 4002.
        QVERIFY2(rows[2].contains(",," + d2.toUtf8() + ","), rows[2].constData());

        const QByteArray page = fileContents(html);
        // Takes the text between the element with that id and the next tag. An id that is not on
        // the page gives an empty text, which makes the comparison of the figures fail.
        const auto figure = [&page](const char* id) {
            const QRegularExpression re(QStringLiteral("id=\"%1\">([^<]*)<").arg(id));
            return re.match(QString::fromUtf8(page)).captured(1);
        };
        // The order has to be that of the "figures" column, because the joined text is compared as
        // a whole.
        const QStringList counts = {figure("matching"),     figure("differing"),
                                    figure("site-changed"), figure("site-unknown"),
                                    figure("unreached"),    figure("never"),
                                    figure("interrupted"),  figure("not-stored")};
        QCOMPARE(counts.join(' '), figures);
        QCOMPARE(figure("doors"), QString("2"));
        // The first figure is the number of matching doors; 2 means both.
        const bool everyDoorMatches = figures.startsWith("2 ");
        QCOMPARE(page.contains(">Every door holds<"), everyDoorMatches);
        // Every other row has one matching door, hence the fixed "1 of 2". A door that matches but
        // did not store its values is not counted as holding them.
        if (!everyDoorMatches)
            QVERIFY(page.contains(">The site says (1 of 2 doors hold it)<"));
        // A door not reached shows what its last read found, and when.
        if (d2 == "not reached") {
            // The time is 10:02, that of the last successful read, and not 10:03, when the door
            // could not be reached.
            QVERIFY2(page.contains("<span class=\"state\">not reached</span><br><span "
                                   "class=\"beside\">last known: matches</span><br><span "
                                   "class=\"when\">read 2026-12-14 10:02:00</span>"),
                     page.constData());
            // The CSV row keeps the verdict of the last read in its final cells, next to "not
            // reached" as the current standing.
            QVERIFY(rows[2].endsWith(",matches,true\r"));
        }
    }

    // A door's history on the terminal, newest first, and the same lines on the page: its
    // appendix, with the site's digest, the period and who ran what on the first page.
    void doorHistory()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("lobby.json"), kLobbySettings);
        const QString site = dir.filePath("judged.toml");
        writeFile(site, kTwoDoorSite);
        writeFile(dir.filePath("judged.jsonl"), judgedLine("d1", 1, "differ", "old") +
                                                    judgedLine("d1", 2, "match", "site") +
                                                    "torn\n" + judgedLine("d1", 4, "fail", "site"));
        CliRun run = runCli({"report", "--site", site, "--door", "d1"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        // The "old" line has no run, user or host, so its bracket holds the line number alone. The
        // torn line is missing here and is named on stderr instead, which keeps stdout to the
        // history.
        QCOMPARE(QString::fromUtf8(run.out),
                 QString("2026-12-14 10:04:00  audit: fail (line 4; run 7f3a09c2d4e1b650 by ana "
                         "on bench-2)\n"
                         "2026-12-14 10:02:00  audit: match (line 2; run 7f3a09c2d4e1b650 by ana "
                         "on bench-2)\n"
                         "2026-12-14 10:01:00  audit: differ (line 1)\n"));
        QVERIFY(run.err.contains(":3: line skipped: not JSON"));

        run = runCli({"report", "--site", site, "--door", "d1", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("{\"line\":4,\"time\":\"2026-12-14T10:04:00.000Z\","));
        QVERIFY(lines[1].contains("\"site_sha256\":\"" + sha256(kTwoDoorSite) + '"'));
        // A member that the record line lacks is given as null and not left out.
        QVERIFY(lines[2].contains("\"run\":null"));

        run = runCli({"report", "--site", site, "--door", "d2"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.isEmpty());
        // No history is not an error: the exit code stays 0 and stdout stays empty. The message
        // starts on a line of its own because the notice about the torn line comes before it.
        QVERIFY(run.err.endsWith("\nd2: no command has reached this door\n"));

        const QString html = dir.filePath("judged.html");
        run = runCli({"report", "--site", site, "--html", html});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QByteArray page = fileContents(html);
        QVERIFY(page.contains("<td id=\"site-file\">judged.toml, SHA-256 <span class=\"mono\">" +
                              sha256(kTwoDoorSite) + "</span></td>"));
        // The period runs from the oldest to the newest line that could be read, whatever their
        // results.
        QVERIFY(page.contains("<td id=\"period\">2026-12-14 10:01:00 to 2026-12-14 10:04:00</td>"));
        QVERIFY(
            page.contains("<td>2026-12-14 10:02:00 – 10:04:00</td><td>audit</td><td>ana</td>"
                          "<td>bench-2</td><td class=\"mono\">7f3a09c2d4e1b650</td><td>2</td>"));
        QVERIFY(page.contains("<td>not recorded</td><td>not recorded</td><td class=\"mono\">-"
                              "</td><td>1</td>"));
        // Dots match line breaks here, so the pattern spans the rows of the table. It matches only
        // when 10:04, 10:02 and 10:01 follow in that order under d1 and the section of d2 holds
        // the single note.
        const QRegularExpression newestFirst(
            "id=\"history-d1\">.*10:04:00</td><td>4</td>.*10:02:00</td><td>2</td>.*"
            "10:01:00</td><td>1</td>.*id=\"history-d2\"><tr class=\"door\"><th colspan=\"6\">"
            "d2</th></tr>\n<tr><td colspan=\"6\">no command has reached this door</td>",
            QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(newestFirst.match(QString::fromUtf8(page)).hasMatch(), page.constData());
    }

    // A door's own settings over its group's are named beside it in its group's table
    // and in the appendix; a door holding its group's alone shows none.
    void doorsOwnSettingsOnThePage()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("lobby.json"), kLobbySettings);
        const QString site = dir.filePath("own.toml");
        // The site names no record and none is written, so the page has to be made from the site
        // alone. d1 sets Wiegand 34 over the group's 26 and a format that the group does not have.
        writeFile(site, "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                        "d1 = { port = \"tcp://127.0.0.1:4001\", group = \"lobby\", "
                        "set = { wiegand = 34, formats = { mifare = \"M<%08X>\" } } }\n"
                        "d2 = { port = \"tcp://127.0.0.1:4002\", group = \"lobby\" }\n");
        const QString html = dir.filePath("own.html");
        const CliRun run = runCli({"report", "--site", site, "--html", html});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QByteArray page = fileContents(html);
        // The format comes first although the site file sets wiegand before it, so the text does
        // not follow the order in the file. The angle brackets of the format are escaped for the
        // page.
        const QByteArray own = "own settings: format Mifare: M&lt;%08X&gt;; Wiegand type: 34 bits";
        QVERIFY2(page.contains("<td>d1<br><span class=\"own\">" + own + "</span></td>"),
                 page.constData());
        QVERIFY(page.contains("<th colspan=\"6\">d1 <span class=\"own\">" + own + "</span></th>"));
        // The cell closes right after the name, which shows that nothing was added for a door
        // without settings of its own.
        QVERIFY(page.contains("id=\"door-d2\"><td>d2</td>"));
        QVERIFY(page.contains("<th colspan=\"6\">d2</th>"));
    }

    // Each row is a wrong use of the command line on a site that is itself in order, so the
    // refusal has to come from the options.
    void doorHistoryUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such door")
            << QStringList{"--door", "d3"}
            << "the site has no door 'd3'; did you mean 'd1'? ('vantrel-cli doors' lists them)";
        QTest::newRow("a group") << QStringList{"--door", "@lobby"}
                                 << "--door takes the name of one door ('@lobby' is not one)";
        QTest::newRow("and a page") << QStringList{"--door", "d1", "--html", "x.html"}
                                    << "--door prints a door's history; give it without --html "
                                       "and --csv";
        // The CSV is asked for on stdout here, so the empty stdout checked below also shows that
        // the refusal comes before anything is printed.
        QTest::newRow("--json alone")
            << QStringList{"--json", "--csv", "-"} << "--json goes with --door NAME";
    }
    void doorHistoryUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QTemporaryDir dir;
        writeFile(dir.filePath("lobby.json"), kLobbySettings);
        writeFile(dir.filePath("judged.toml"), kTwoDoorSite);
        const CliRun run =
            runCli(QStringList{"report", "--site", dir.filePath("judged.toml")} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

#ifdef Q_OS_UNIX
    // A record that may not be one refuses the site before anything is sent, for every
    // command that loads a site, at the "record" member.
    void refusedRecordStopsEveryCommand_data()
    {
        // "record" goes into the site file as it stands and "make" says what to create at that
        // path. An empty "make" means that the file is there already.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("fault"); // after "SITE:2:10: the site's record PATH "
        QTest::newRow("the site file") << "refused.toml"
                                       << ""
                                       << "is the site file itself; a record is a file of its own";
        QTest::newRow("the group's settings")
            << "lobby.json"
            << ""
            << "is the file that \"settings\" of \"lobby\" names; a record is a file of its own";
        // The link leads to a good record, so it is refused for being a link and not for what it
        // holds.
        QTest::newRow("a link") << "link.jsonl"
                                << "link"
                                << "is a symbolic link; name the file itself (a record is never "
                                   "written through a link)";
        // Opening a FIFO for reading waits for a writer, so the kind of file has to be checked
        // before its content, or the command would hang here.
        QTest::newRow("a FIFO") << "fifo.jsonl"
                                << "fifo"
                                << "is a FIFO, not a regular file";
        QTest::newRow("/dev/full") << "/dev/full"
                                   << ""
                                   << "is a device, not a regular file";
        QTest::newRow("a file elsewhere")
            << "../elsewhere.txt"
            << "elsewhere"
            << "holds something else (its first line is no record line); a record is only "
               "appended to when it is empty, new or a record";
    }
    void refusedRecordStopsEveryCommand()
    {
        QFETCH(QString, record);
        QFETCH(QString, make);
        QFETCH(QString, fault);
        // The door's port is a running simulator, so a command that went ahead in spite of the
        // refusal would leave its traces there.
        ReaderSim sim;
        std::string error;
        if (!sim.start(&error))
            QSKIP(error.c_str());
        QTemporaryDir dir;
        // The site gets a folder of its own inside the temporary one, so that "../elsewhere.txt"
        // still lands where it is cleaned up.
        QVERIFY(QDir(dir.path()).mkdir("site"));
        const QString folder = dir.filePath("site");
        writeFile(folder + "/lobby.json", R"({"wiegand":26})");
        // The flash command gets a ROM file that exists, so a missing file cannot be what stops
        // it.
        writeFile(folder + "/fw.ROM", QByteArray(262, '\x5A') + QByteArray("\x06\x01\x00\x00", 4));
        writeFile(folder + "/record.jsonl", recordLine({}));
        // The message is expected to show the path without "..", as cleanPath() gives it:
        // SITE/../elsewhere.txt becomes a file next to the site folder. An absolute path such as
        // /dev/full is kept.
        const QString named =
            record.startsWith('/') ? record : QDir::cleanPath(folder + "/" + record);
        // What is there is left as it was; a FIFO or a device is not read to see it.
        const bool special = make == "fifo" || record.startsWith("/dev/");
        if (make == "link")
            QVERIFY(QFile::link(folder + "/record.jsonl", named));
        else if (make == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(named).constData(), 0600) == 0);
        else if (make == "elsewhere")
            writeFile(named, "export PATH=/tmp/bin:$PATH\n");
        if (record.startsWith("/dev/") && !QFile::exists(record))
            QSKIP("no such device here");
        const QString site = folder + "/refused.toml";
        writeFile(site, QStringLiteral("name = \"Riverside\"\nrecord = \"%1\"\n"
                                       "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                       "d1 = { port = \"%2\", group = \"lobby\" }\n")
                            .arg(record, QString::fromStdString(sim.portPath()))
                            .toUtf8());
        // For the link this reads the record it leads to, so the check at the end covers the
        // target.
        const QByteArray before = special ? QByteArray() : fileContents(named);
        const QString first = site + ":2:10: the site's record " + named + " " + fault;
        // Commands that would send nothing to a reader, such as doors, report and apply --dry-run,
        // are refused as well, with the same two lines on stderr.
        const QList<QStringList> commands = {
            {"doors"},
            {"apply"},
            {"apply", "--dry-run"},
            {"audit"},
            {"report", "--csv", "-"},
            {"read", "d1"},
            {"write", "d1", "--wiegand", "34"},
            {"flash", "d1", folder + "/fw.ROM"},
        };
        for (const QStringList& command : commands) {
            const CliRun run = runCli(command + QStringList{"--site", site});
            QVERIFY2(run.exitCode == 2, qPrintable(command.join(' ') + ": " + report(run)));
            QCOMPARE(QString::fromUtf8(run.err), first + "\nnothing was sent\n");
        }
        // Checked once after all the commands: a single query from any of them would show here.
        QVERIFY(sim.commands().empty());
        if (!special)
            QCOMPARE(fileContents(named), before);
    }
#endif

private:
    // Shared by the cases that do not make a folder of their own. Their files stay until the test
    // object goes, so each of those cases needs file names of its own.
    QTemporaryDir dir_;
};

// Runs the cases under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ReportTest)
#include "report_test.moc"
