// The hand-over report of a site of 14 doors as a customer prints it: chromium prints the
// page to PDF, and the whole report, the history appendix with it, takes at most four A4
// pages (it took five before its tables were laid out for print). A screenshot of its
// first page is kept when VANTREL_KEEP_SCREENSHOT names where.
#include "cli/support/cli_process.h"
#include "cli/support/headless_chromium.h"
#include "common/test_files.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::testing::chromium;
using vantrel::testing::CliRun;
using vantrel::testing::fileContents;
using vantrel::testing::report;
using vantrel::testing::runChromium;
using vantrel::testing::runCli;
using vantrel::testing::writeFile;

namespace {

// Lower-case hex digest, the form in which the record lines below carry their site_sha256 and
// settings_sha256.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every setting, each format of many fields: the longest group a site has.
const QByteArray kLobby =
    "{\"q7_emulation\":\"0\",\"formats\":[\"%02X %02X %02X %02X %02X %02X %02X %02X\\\\r\\\\n\","
    "\"EM:%02X%02X%02X%02X%02X\\\\r\\\\n\",\"MF:%02X%02X%02X%02X %02X%02X%02X\\\\r\\\\n\","
    "\"HID:%02X%02X%02X%02X\\\\r\\\\n\",\"IC:%02X%02X%02X%02X%02X%02X%02X%02X\\\\r\\\\n\"],"
    "\"arguments\":[\"b0 b1 b2 b3 b4 b5 b6 b7\",\"b4 b3 b2 b1 b0\",\"b0 b1 b2 b3 b4 b5 b6\","
    "\"b3 b2 b1 b0\",\"b7 b6 b5 b4 b3 b2 b1 b0\"],\"no_card\":\"No Card\\\\r\\\\n\","
    "\"wiegand\":26,\"byte_order\":\"01234567\"}";
// The line endings are escaped twice: the C++ literal leaves a doubled backslash in the file,
// which JSON reads as one, so the format holds a backslash and the letter r as text, not a
// carriage return.
const QByteArray kGarage =
    "{\"formats\":{\"hid\":\"H:%08X\\\\r\\\\n\"},\"arguments\":{\"hid\":\"b3 b2 b1 b0\"},"
    "\"wiegand\":34}";
const QByteArray kStaff = "{\"formats\":{\"mifare\":\"%08X\\\\r\\\\n\"},\"wiegand\":26}";

struct Door
{
    QString name;
    QString group;
    QString port;     // as the site file writes it
    QString resolved; // as the record names it
};

// 14 doors in three groups, on long serial paths and on two device servers.
QList<Door> fourteenDoors()
{
    const QStringList places = {"east", "west", "north", "south", "annex"};
    QList<Door> doors;
    // Doors 0-4 are lobby, 5-9 garage and 10-13 staff. The loops in the test pick doors by this
    // index, and one line there goes by the name garage-south-9 (i = 8), so a change of order or
    // naming here moves the special cases and the expected figures.
    for (int i = 0; i < 14; ++i) {
        Door d;
        d.group = i < 5 ? "lobby" : i < 10 ? "garage" : "staff";
        d.name = QStringLiteral("%1-%2-%3").arg(d.group, places[i % 5]).arg(i + 1);
        // i % 3 spreads the port kinds: five doors on serial paths, five behind gw-east, four
        // behind gw-north. A serial path reads the same in the site file and in the record; i = 3
        // gives A10K03X9.
        if (i % 3 == 0) {
            d.port =
                QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K%1X9-if00-port0")
                    .arg(i, 2, 10, QLatin1Char('0'));
            d.resolved = d.port;
        } else {
            const bool east = i % 3 == 1;
            d.port =
                QStringLiteral("rfc2217://%1:%2").arg(east ? "gw-east" : "gw-north").arg(7000 + i);
            // The hosts must stay the ones that the [servers] tables of the test's site file give
            // for gw-east and gw-north, or the record's ports no longer fit the site.
            d.resolved = QStringLiteral("rfc2217://%1:%2")
                             .arg(east ? "10.0.4.17" : "gateway-north.riverside-campus.example")
                             .arg(7000 + i);
        }
        doors << d;
    }
    return doors;
}

// One entry of a record line's changes array. The values are QJsonValue because a Wiegand type is
// a number (26 to 34) while a format is a string, empty where none was set.
QJsonObject change(const char* key, const char* setting, const QJsonValue& before,
                   const QJsonValue& after)
{
    return {{"key", key}, {"setting", setting}, {"before", before}, {"after", after}};
}

} // namespace

// Writes a site and its record by hand, with no reader started, has the CLI make the HTML report
// from them, and checks the report's figures before chromium prints it. The page count therefore
// counts only for a report known to show the intended mix of doors.
class ReportPrintTest : public QObject
{
    Q_OBJECT
private slots:
    void fourteenDoorsPrintOnFourPages()
    {
        if (chromium().isEmpty())
            QSKIP("chromium is not installed (bash scripts/deps.sh --test installs it)");
        // findExecutable gives an empty string when the program is not on the PATH; the test is
        // then skipped, not failed, before anything is written.
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        if (pdfinfo.isEmpty())
            QSKIP("pdfinfo is not installed (bash scripts/deps.sh --test installs poppler-utils)");
        QTemporaryDir dir;
        writeFile(dir.filePath("lobby.json"), kLobby);
        writeFile(dir.filePath("garage.json"), kGarage);
        writeFile(dir.filePath("staff.json"), kStaff);
        // The explicit length 4 keeps the two zero bytes, at which a plain C string would end.
        // Read little-endian, the four bytes are 0x0106 = 262, the number of filler bytes before
        // them.
        writeFile(dir.filePath("VR7-1.07.ROM"),
                  QByteArray(262, '\x5A') + QByteArray("\x06\x01\x00\x00", 4));
        const QList<Door> doors = fourteenDoors();
        // The [doors] header must come last in this literal, since the loop below appends the door
        // lines and TOML assigns them to the table opened last. The record name must match the
        // file written further down.
        QByteArray site = "name = \"Riverside campus\"\nrecord = \"riverside-record.jsonl\"\n"
                          "[servers.gw-east]\nhost = \"10.0.4.17\"\n[servers.gw-north]\n"
                          "host = \"gateway-north.riverside-campus.example\"\n"
                          "[groups.lobby]\nsettings = \"lobby.json\"\n"
                          "firmware = { rom = \"VR7-1.07.ROM\", version = \"VR7 1.07\" }\n"
                          "[groups.garage]\nsettings = \"garage.json\"\n"
                          "[groups.staff]\nsettings = \"staff.json\"\n[doors]\n";
        for (const Door& d : doors)
            site += QStringLiteral("%1 = { port = \"%2\", group = \"%3\" }\n")
                        .arg(d.name, d.port, d.group)
                        .toUtf8();
        writeFile(dir.filePath("riverside.toml"), site);
        // The same bytes as the settings files on disk, by group, so that a digest taken from here
        // equals that of the file.
        const QHash<QString, QByteArray> settings = {
            {"lobby", kLobby}, {"garage", kGarage}, {"staff", kStaff}};

        // An audit by an older writer, the apply that brought every door to the site, and
        // an audit a day later: one door differs, one could not be opened, one was judged
        // against settings since edited, one by an older writer.
        QByteArray record;
        // Appends one JSON line to the record. It hashes site as it stands at the call, so site
        // must be complete and unchanged since it was written to disk. An empty run leaves out
        // run, user, host and both digests, which is how a line by an older writer looks.
        const auto add = [&](const Door& d, const QString& time, const QString& command,
                             const QString& result, const QJsonValue& matches, QJsonObject more,
                             const QString& run) {
            // matches has three states: true, false, and null for a door that was not read.
            // Comparing with true makes ok false for null as well.
            QJsonObject line{{"time", time},       {"command", command}, {"door", d.name},
                             {"port", d.resolved}, {"group", d.group},   {"ok", matches == true},
                             {"result", result},   {"matches", matches}};
            for (auto it = more.begin(); it != more.end(); ++it)
                line.insert(it.key(), it.value());
            if (!run.isEmpty()) {
                line.insert("run", run);
                // The first letter of the run id tells the two runs apart: the audit's id starts
                // with c, the apply's with 7.
                line.insert("user", run.startsWith('c') ? "marek" : "ana");
                line.insert("host", run.startsWith('c') ? "site-laptop" : "bench-2");
                line.insert("site_sha256", sha256(site));
                // garage-south-9 gets the digest of an empty object in place of its group's
                // settings, in the apply line and the audit line alike. That makes it the one door
                // counted under site-changed, although its audit says it matches.
                line.insert("settings_sha256",
                            sha256(d.name == "garage-south-9" ? QByteArray("{}")
                                                              : settings.value(d.group)));
            }
            record += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        };
        // Only the five lobby doors, and with an empty run. These lines add length to the history;
        // the figures checked below follow from the last loop, which gives each door its latest
        // line.
        for (int i = 0; i < 5; ++i)
            add(doors[i],
                QStringLiteral("2026-12-10T16:%1:12.500Z").arg(i, 2, 10, QLatin1Char('0')), "audit",
                "differs in Wiegand type: 34 here, 26 on file", false,
                {{"version_before", "VR7 1.06"},
                 {"differences", QJsonArray{QJsonObject{{"key", "ZWGD"},
                                                        {"setting", "Wiegand type"},
                                                        {"held", 34},
                                                        {"wanted", 26}}}}},
                {});
        for (int i = 0; i < 14; ++i) {
            const Door& d = doors[i];
            const bool lobby = d.group == "lobby";
            // Garage doors get one change, lobby and staff doors two, so the printed tables hold
            // rows of differing height.
            const QJsonArray changes =
                d.group == "garage" ? QJsonArray{change("ZWGD", "Wiegand type", 26, 34)}
                                    : QJsonArray{change("ZFMM", "format Mifare", "",
                                                        "MF:%02X%02X%02X%02X %02X%02X%02X\\r\\n"),
                                                 change("ZWGD", "Wiegand type", 34, 26)};
            // Minutes run from 10 to 23, so they need no zero padding here, unlike in the two
            // audit loops.
            add(d, QStringLiteral("2026-12-14T09:%1:03.114Z").arg(10 + i), "apply",
                lobby ? "firmware VR7 1.07 loaded; 2 settings written and stored, verified"
                      : "settings written and stored, verified",
                true,
                {{"version_before", lobby ? "VR7 1.06" : "VR7 1.07"},
                 {"version_after", lobby ? QJsonValue("VR7 1.07") : QJsonValue()},
                 {"changes", changes}},
                "7f3a09c2d4e1b650");
        }
        // Of the 14 doors, index 12 is unreached, 7 differs, 8 was judged against other settings
        // and 11 has no digests, which leaves the 10 that the report must count as matching.
        for (int i = 0; i < 14; ++i) {
            const QString time =
                QStringLiteral("2026-12-15T14:%1:41.002Z").arg(i, 2, 10, QLatin1Char('0'));
            if (i == 12) {
                // A default QJsonValue is null: the door was neither found matching nor found
                // differing.
                add(doors[i], time, "audit",
                    "cannot open: the device server refused the connection (connection refused)",
                    QJsonValue(), {}, "c4d1e0f9a8b76e25");
            } else if (i == 7) {
                add(doors[i], time, "audit",
                    "differs in Wiegand type: 26 here, 34 on file; format HID: \"%08X\" here, "
                    "\"H:%08X\\r\\n\" on file",
                    false,
                    {{"version_before", "VR7 1.07"},
                     {"differences",
                      QJsonArray{QJsonObject{{"key", "ZWGD"}, {"held", 26}, {"wanted", 34}},
                                 QJsonObject{{"key", "ZFMH"},
                                             {"held", "%08X"},
                                             {"wanted", "H:%08X\\r\\n"}}}}},
                    "c4d1e0f9a8b76e25");
            } else {
                // Door 11 matches too, but its empty run drops the site digest, so the report must
                // count it under site-unknown and not under matching.
                add(doors[i], time, "audit", "matches", true, {{"version_before", "VR7 1.07"}},
                    i == 11 ? QString() : QStringLiteral("c4d1e0f9a8b76e25"));
            }
        }
        writeFile(dir.filePath("riverside-record.jsonl"), record);

        const QString html = dir.filePath("riverside.html");
        const CliRun run =
            runCli({"report", "--site", dir.filePath("riverside.toml"), "--html", html});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QByteArray page = fileContents(html);
        // Takes the text from right after the id attribute to the next tag. An id that is absent
        // yields an empty string, so the comparison fails instead of passing unnoticed.
        const auto figure = [&page](const char* id) {
            const QRegularExpression re(QStringLiteral("id=\"%1\">([^<]*)<").arg(id));
            return re.match(QString::fromUtf8(page)).captured(1);
        };
        QCOMPARE(figure("matching"), QString("10"));
        QCOMPARE(figure("differing"), QString("1"));
        QCOMPARE(figure("site-changed"), QString("1"));
        QCOMPARE(figure("site-unknown"), QString("1"));
        QCOMPARE(figure("unreached"), QString("1"));

        const QString url = QUrl::fromLocalFile(html).toString();
        const QString pdf = dir.filePath("riverside.pdf");
        const CliRun printed = runChromium({"--no-pdf-header-footer", "--print-to-pdf=" + pdf, url},
                                           dir.filePath("profile"));
        QVERIFY2(printed.exitCode == 0, qPrintable(report(printed)));
        QProcess info;
        info.start(pdfinfo, {pdf});
        const CliRun pages = vantrel::testing::finishRun(info, vantrel::testing::kCliFinishMs);
        QVERIFY2(pages.exitCode == 0, qPrintable(report(pages)));
        // pdfinfo prints a line such as "Pages: 4" padded with spaces; the first group is the
        // number, and the whole match serves as the failure message.
        const QRegularExpression count("Pages:\\s+(\\d+)");
        const auto match = count.match(QString::fromUtf8(pages.out));
        QVERIFY2(match.hasMatch(), pages.out.constData());
        const int printedPages = match.captured(1).toInt();
        // The lower bound matters as well: a report that shrank to a single page fails.
        QVERIFY2(printedPages >= 2 && printedPages <= 4, qPrintable(match.captured(0)));

        // The first page as a browser window of A4's shape shows it.
        const QString shot = dir.filePath("first-page.png");
        // 1240 by 1754 pixels is A4 at 150 dots per inch. The profile directory is the one the
        // print used, which works because the two chromium runs follow one another.
        const CliRun screenshot = runChromium(
            {"--screenshot=" + shot, "--window-size=1240,1754", "--hide-scrollbars", url},
            dir.filePath("profile"));
        QVERIFY2(screenshot.exitCode == 0, qPrintable(report(screenshot)));
        // An image that could not be loaded has size 0 by 0, so this also catches a missing or
        // unreadable screenshot.
        QCOMPARE(QImage(shot).size(), QSize(1240, 1754));
        const QString keep = qEnvironmentVariable("VANTREL_KEEP_SCREENSHOT");
        if (!keep.isEmpty()) {
            // QFile::copy does not overwrite, so an earlier screenshot has to go first. The
            // original disappears with the temporary directory when the test ends.
            QFile::remove(keep);
            QFile::copy(shot, keep);
        }
    }
};

QTEST_GUILESS_MAIN(ReportPrintTest)
#include "cli_report_print_test.moc"
