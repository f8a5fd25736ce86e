// A site of six doors in two groups, over serial ports, raw TCP and RFC 2217 through a real
// ser2net: apply from scratch (firmware and settings), a second apply that sends no set
// command, a door changed behind the site's back found by apply --dry-run (which sends
// nothing) and fixed by apply (set commands to that door only, only for what differs), the
// site's record, the CSV report parsed and the HTML report rendered by chromium.
#include "cli/support/cli_process.h"
#include "cli/support/headless_chromium.h"
#include "common/device_server.h"
#include "common/rom_builder.h"
#include "reader_sim.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vantrel::testing::chromium;
using vantrel::testing::CliRun;
using vantrel::testing::countField;
using vantrel::testing::DeviceServer;
using vantrel::testing::patternedPayload;
using vantrel::testing::report;
using vantrel::testing::runChromium;
using vantrel::testing::runCli;

namespace {

// Drives the command line against six simulated readers and judges each run by its exit code and
// words, by what the simulators received and hold, and by the files it leaves. The one test slot
// is a single long scenario whose steps share the simulators, the site file and the growing
// record. Their order therefore matters: each run starts from the state the one before left, and
// the record's lines are later found by position. Clearing a simulator's list of commands before a
// run ties what is checked afterwards to that run. The free functions turn command traffic, CSV
// text and the browser's output into values that can be compared.
constexpr int kBlock = 262;

QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// A failed check in here returns from this helper alone; the caller carries on with the failure
// recorded. The file is flushed and closed when it goes out of scope, so a program started after
// the call finds it complete.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The set commands a reader received ("ZWGD34\r"), reads and stores left out.
QStringList setCommands(const readersim::ReaderSim& sim)
{
    QStringList sets;
    for (const std::string& c : sim.commands()) {
        // A command is Z, three capitals, any argument and one closing CR, so "ZWGD34\r" passes
        // while traffic of another shape is dropped. "ZGET\r" and a store have the same shape,
        // which is why they are excluded by name below.
        static const QRegularExpression set("^Z[A-Z]{3}[^\\r]*\\r$");
        const QString command = QString::fromLatin1(c.data(), qsizetype(c.size()));
        if (set.match(command).hasMatch() && !command.startsWith("ZGET") &&
            !command.startsWith("ZSAV"))
            sets << command;
    }
    return sets;
}

// One record (RFC 4180): fields split at commas outside double quotes, "" inside quotes a quote.
QList<QStringList> parseCsv(const QString& text)
{
    // A row is added only at a CR LF outside quotes, so text after the last CR LF is not returned
    // and a final record without its line end would show up as a missing row. A lone CR or LF is
    // kept as field text. Example: a,"b ""x"", c" and CR LF give one row of two fields, a and b
    // "x", c.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, which would otherwise end
            // the quoted part; the extra step of i passes over the second quote of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The last field of a row has no comma after it, so it is added here. The extra step
            // of i passes over the LF, which would otherwise start the next row's first field.
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// Whether the record's latest line names the site file it judged its door against.
bool recordNamesItsSite(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray last = file.readAll().trimmed().split('\n').last();
    return QJsonDocument::fromJson(last).object().value("site_sha256").isString();
}

} // namespace

class CliSiteTest : public QObject
{
    Q_OBJECT
private slots:
    void applyAuditAndReport()
    {
        if (DeviceServer::program().isEmpty())
            QSKIP("ser2net is not installed (bash scripts/deps.sh --test installs it)");
        readersim::Faults restarting;
        restarting.restartAfterUpload = std::chrono::milliseconds{50};
        restarting.versionAfterUpload = "VR7 1.07";
        // 0-2 lobby (with firmware), 3-5 garage; 0 and 3 on serial ports, 1 and 4 raw TCP,
        // 2 and 5 RFC 2217.
        std::vector<std::unique_ptr<readersim::ReaderSim>> sims;
        for (int i = 0; i < 6; ++i) {
            sims.push_back(
                std::make_unique<readersim::ReaderSim>(i < 3 ? restarting : readersim::Faults{}));
            std::string error;
            if (!sims.back()->start(&error))
                QSKIP(error.c_str());
            auto settings = sims.back()->settings();
            settings["ZVER"] = i < 3 ? "VR7 1.06" : "VR7 1.07";
            sims.back()->setSettings(settings);
        }
        std::vector<std::unique_ptr<DeviceServer>> servers;
        QStringList ports;
        for (int i = 0; i < 6; ++i) {
            const QString device = QString::fromStdString(sims[std::size_t(i)]->portPath());
            if (i % 3 == 0) {
                ports << device;
                continue;
            }
            servers.push_back(std::make_unique<DeviceServer>());
            START_DEVICE_SERVER(*servers.back(), device);
            ports << (i % 3 == 1
                          ? QStringLiteral("tcp://gw:%1").arg(servers.back()->rawPort)
                          : QStringLiteral("rfc2217://gw:%1").arg(servers.back()->rfc2217Port));
        }

        QTemporaryDir dir;
        const QByteArray image =
            patternedPayload(3 * kBlock, 7, 0xC0, 256) + countField(3 * kBlock + 4);
        writeFile(dir.filePath("VR7-1.07.ROM"), image);
        writeFile(dir.filePath("lobby.json"),
                  R"({"formats":{"mifare":"%08X\\r\\n"},"wiegand":26})");
        writeFile(dir.filePath("garage.json"),
                  R"({"arguments":{"hid":"b3 b2 b1 b0"},"wiegand":34})");
        const QStringList doors{"lobby-1",  "lobby-2",  "lobby-3",
                                "garage-1", "garage-2", "garage-3"};
        QString toml = "name = \"Riverside campus\"\nrecord = \"records/riverside.jsonl\"\n"
                       "[servers.gw]\nhost = \"127.0.0.1\"\n"
                       "[groups.lobby]\nsettings = \"lobby.json\"\n"
                       "firmware = { rom = \"VR7-1.07.ROM\", version = \"VR7 1.07\" }\n"
                       "[groups.garage]\nsettings = \"garage.json\"\n[doors]\n";
        for (int i = 0; i < 6; ++i)
            toml += QStringLiteral("%1 = { port = \"%2\", group = \"%3\" }\n")
                        .arg(doors[i], ports[i], i < 3 ? "lobby" : "garage");
        QVERIFY(QDir(dir.path()).mkpath("records"));
        const QString site = dir.filePath("riverside.toml");
        writeFile(site, toml.toUtf8());
        const QString record = dir.filePath("records/riverside.jsonl");

        // doors: names for completion, and the table with ports resolved.
        CliRun run = runCli({"doors", "--site", site, "--names"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out), doors.join('\n') + "\n@lobby\n@garage\n@all\n");

        // From scratch: firmware for the lobby, then only the settings that differ.
        run = runCli({"apply", "--site", site});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY2(run.out.contains("6 doors brought to the site, 0 already matching, 0 failed"),
                 qPrintable(report(run)));
        for (int i = 0; i < 3; ++i) {
            const auto& sim = *sims[std::size_t(i)];
            QCOMPARE(toBytes(sim.bootImage()), image.left(qsizetype(3) * kBlock));
            QCOMPARE(sim.settings().at("ZVER"), std::string("VR7 1.07"));
            QCOMPARE(setCommands(sim), (QStringList{"ZFMM%08X\\r\\n\r"}));
            QCOMPARE(sim.storedSettings().at("ZFMM"), std::string("%08X\\r\\n"));
        }
        for (int i = 3; i < 6; ++i) {
            const auto& sim = *sims[std::size_t(i)];
            QCOMPARE(sim.bootLoaderEntries(), 0);
            QCOMPARE(setCommands(sim), (QStringList{"ZARHb3 b2 b1 b0\r", "ZWGD34\r"}));
            QCOMPARE(sim.storedSettings().at("ZWGD"), std::string("34"));
        }
        QVERIFY2(QString::fromUtf8(run.out).contains(doors[2] + " (rfc2217://127.0.0.1:"),
                 qPrintable(report(run)));

        // Again: every door already matches and gets nothing but the read.
        for (auto& sim : sims)
            sim->clearRecord();
        run = runCli({"apply", "--site", site});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY2(run.out.endsWith("6 doors already match\n"), qPrintable(report(run)));
        for (auto& sim : sims)
            QCOMPARE(sim->commands(), std::vector<std::string>{"ZGET\r"});

        // garage-2 changed behind the site's back: the dry run finds it and sends nothing.
        auto changed = sims[4]->settings();
        changed["ZWGD"] = "26";
        sims[4]->setSettings(changed);
        for (auto& sim : sims)
            sim->clearRecord();
        run = runCli({"apply", "--site", site, "--dry-run"});
        // Every door read, one would change: changes pending, not a failure.
        QVERIFY2(run.exitCode == 3, qPrintable(report(run)));
        const QString plan = QString::fromUtf8(run.out);
        QVERIFY2(plan.contains("5 doors already match: lobby-1 ("), qPrintable(plan));
        QVERIFY2(
            plan.contains("1 door would get Wiegand type: 26 -> 34: garage-2 (tcp://127.0.0.1:"),
            qPrintable(plan));
        for (auto& sim : sims)
            QCOMPARE(sim->commands(), std::vector<std::string>{"ZGET\r"});
        // audit under the site agrees, door by door against its own group.
        run = runCli({"audit", "--site", site});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QVERIFY2(
            run.out.contains("1 reader differs in Wiegand type: 26 here, 34 on file: garage-2 ("),
            qPrintable(report(run)));

        // The report while garage-2 differs: its row shows both values side by side.
        const QString html = dir.filePath("handover.html");
        run = runCli({"report", "--site", site, "--html", html});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        checkInChromium(html, dir.filePath("profile"), dir.filePath("handover.png"),
                        recordNamesItsSite(record));

        // apply fixes it: set commands to garage-2 only, only the Wiegand type.
        for (auto& sim : sims)
            sim->clearRecord();
        run = runCli({"apply", "--site", site, "@garage"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY2(run.out.contains("garage-2 (tcp://127.0.0.1:"), qPrintable(report(run)));
        QVERIFY2(run.out.contains("1 setting (Wiegand type) written and stored, verified"),
                 qPrintable(report(run)));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(setCommands(*sims[std::size_t(i)]),
                     i == 4 ? QStringList{"ZWGD34\r"} : QStringList{});
        for (int i = 0; i < 3; ++i)
            QVERIFY(sims[std::size_t(i)]->commands().empty());

        // The record: one line per door per apply and audit, the last one garage-2's fix.
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every door that was changed has its intent first, and the outcome of the same run.
        QList<QByteArray> lines;
        QList<QJsonObject> intents;
        for (const QByteArray& text : file.readAll().trimmed().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(text).object();
            if (o.value("phase").toString() == "intent") {
                intents << o;
                continue;
            }
            QCOMPARE(o.value("phase").toString(), QString("outcome"));
            for (qsizetype i = 0; i < intents.size(); ++i)
                if (intents[i].value("door") == o.value("door") &&
                    intents[i].value("run") == o.value("run"))
                    intents.removeAt(i--);
            lines << text;
        }
        QVERIFY(intents.isEmpty());
        QCOMPARE(lines.size(), 6 + 6 + 6 + 6 + 3);
        const auto line = [&](int n) { return QJsonDocument::fromJson(lines[n]).object(); };
        const QJsonObject first = line(0);
        QCOMPARE(first.keys().size(), 21);
        QVERIFY(QDateTime::fromString(first.value("time").toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(first.value("command").toString(), QString("apply"));
        bool lobbyFlashed = false;
        for (int n = 0; n < 6; ++n) {
            const QJsonObject o = line(n);
            if (o.value("door").toString() != "lobby-3")
                continue;
            lobbyFlashed = true;
            QCOMPARE(o.value("group").toString(), QString("lobby"));
            QCOMPARE(o.value("version_before").toString(), QString("VR7 1.06"));
            QCOMPARE(o.value("version_after").toString(), QString("VR7 1.07"));
            QCOMPARE(o.value("matches").toBool(), true);
            const QJsonObject change = o.value("changes").toArray().at(0).toObject();
            QCOMPARE(change.value("key").toString(), QString("ZFMM"));
            QCOMPARE(change.value("before").toString(), QString(""));
            QCOMPARE(change.value("after").toString(), QString("%08X\\r\\n"));
        }
        QVERIFY(lobbyFlashed);
        QCOMPARE(line(12).value("command").toString(), QString("apply --dry-run"));
        bool fixSeen = false;
        for (int n = 24; n < 27; ++n) {
            const QJsonObject o = line(n);
            if (o.value("door").toString() != "garage-2")
                continue;
            fixSeen = true;
            QVERIFY(o.value("port").toString().startsWith("tcp://127.0.0.1:"));
            const QJsonArray changes = o.value("changes").toArray();
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes.at(0).toObject().value("before").toInt(), 26);
            QCOMPARE(changes.at(0).toObject().value("after").toInt(), 34);
        }
        QVERIFY(fixSeen);

        // The CSV: a header and one row per door, every door matching at its last read.
        run = runCli({"report", "--site", site, "--csv", "-"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(run.out));
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[0].join(','),
                 QString("door,group,port,firmware_version,state,last_read,last_change,"
                         "last_change_at,last_result,last_command,last_result_at,"
                         "last_known_state,matched_at_last_read"));
        const QString matching =
            recordNamesItsSite(record) ? "matches" : "site at its last read unknown";
        for (int i = 0; i < 6; ++i) {
            const QStringList& row = rows[i + 1];
            QCOMPARE(row.size(), 13);
            QCOMPARE(row[0], doors[i]);
            QCOMPARE(row[1], QString(i < 3 ? "lobby" : "garage"));
            QCOMPARE(row[3], QString("VR7 1.07"));
            QCOMPARE(row[4], matching);
            QCOMPARE(row[12], QString("true"));
        }
        QVERIFY2(rows[5][6].contains("Wiegand type: 26 bits → 34 bits"),
                 qPrintable(rows[5].join('|')));
        QVERIFY2(rows[1][6].startsWith("firmware VR7 1.06 → VR7 1.07; format Mifare:"),
                 qPrintable(rows[1][6]));
    }

private:
    // What a person sees: the page as chromium lays it out (its DOM after loading) and a
    // screenshot that is not blank.
    // `judged`: the record names the site its lines were judged against, so the page may
    // say "matches" and "differs"; without it every door's standing then is unknown.
    void checkInChromium(const QString& html, const QString& profile, const QString& shot,
                         bool judged)
    {
        if (chromium().isEmpty())
            QSKIP("chromium is not installed (bash scripts/deps.sh --test installs it)");
        const QString url = QUrl::fromLocalFile(html).toString();
        CliRun dom = runChromium({"--dump-dom", url}, profile);
        QVERIFY2(dom.exitCode == 0, qPrintable(report(dom)));
        const QString text = QString::fromUtf8(dom.out);
        const auto figure = [&text](const QString& id) {
            const QRegularExpression re("id=\"" + id + "\">([^<]*)<");
            return re.match(text).captured(1);
        };
        QCOMPARE(figure("doors"), QString("6"));
        QCOMPARE(figure("matching"), QString(judged ? "5" : "0"));
        QCOMPARE(figure("differing"), QString(judged ? "1" : "0"));
        QCOMPARE(figure("site-unknown"), QString(judged ? "0" : "6"));
        QCOMPARE(figure("site-changed"), QString("0"));
        QCOMPARE(figure("unreached"), QString("0"));
        QCOMPARE(figure("versions"), QString("VR7 1.07 (6 doors)"));
        QVERIFY(text.contains("<h2>Group lobby</h2>"));
        QVERIFY(text.contains("<h2>Group garage</h2>"));
        // The differing door, its values side by side; judged against an unknown site, it
        // is only said to have differed then.
        if (judged) {
            QVERIFY(text.contains("<tr class=\"differs\" id=\"door-garage-2\">"));
            const QRegularExpression differing(
                "id=\"differences-garage-2\">.*<td>Wiegand type</td>"
                "<td class=\"value held\">26 bits</td><td class=\"value wanted\">34 bits</td>");
            QVERIFY2(differing.match(text).hasMatch(), qPrintable(text));
        } else {
            const QRegularExpression differedThen(
                "<tr class=\"unknown\" id=\"door-garage-2\">.*differed then");
            QVERIFY2(differedThen.match(text).hasMatch(), qPrintable(text));
        }
        // Nothing fetched: no script, no link, no font from anywhere.
        QVERIFY(!text.contains("<script"));
        QVERIFY(!text.contains("<link"));
        QVERIFY(!text.contains("http"));

        CliRun screenshot = runChromium(
            {"--screenshot=" + shot, "--window-size=1240,1754", "--hide-scrollbars", url}, profile);
        QVERIFY2(screenshot.exitCode == 0, qPrintable(report(screenshot)));
        QImage image(shot);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(1240, 1754));
        // Not blank: the text's black appears, and the differing row's red when it differs.
        bool dark = false;
        bool red = false;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                dark = dark || (c.red() < 60 && c.green() < 60 && c.blue() < 60);
                red =
                    red || (c.red() > 240 && c.green() < 225 && c.blue() < 225 && c.green() > 180);
            }
        QVERIFY(dark);
        QCOMPARE(red, judged);
        const QString keep = qEnvironmentVariable("VANTREL_KEEP_SCREENSHOT");
        if (!keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(shot, keep);
        }
    }
};

// No GUI application is needed: chromium does the drawing, and QImage reads the picture without
// one.
QTEST_GUILESS_MAIN(CliSiteTest)
#include "cli_site_test.moc"
