// vantrel-cli apply against simulated readers: a door whose reader already matches its
// group gets nothing but the read; the other door's reader, with the row's fault, gets
// exactly the set command that differs, and its line on the terminal and in the site's
// record says what the reader is left holding (the record judging the read-back when there
// is one). A record on a full file system is said with the system's reason, counted, and
// makes the run fail; nothing from Qt reaches stderr.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "common/rom_builder.h"
#include "link/site_lock.h"
#include "reader_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>

using readersim::Faults;
using vantrel::testing::CliRun;
using vantrel::testing::Readers;
using vantrel::testing::report;
using vantrel::testing::runCli;

Q_DECLARE_METATYPE(Faults)

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Two doors of the group "lobby" (Wiegand 34): "matching" already holds it, "door" holds 26
// and may have settings of its own (`doorSet`, its "set").
class TwoDoorSite
{
public:
    explicit TwoDoorSite(const Faults& faults, const QString& record = {},
                         const QString& doorSet = {})
    {
        sims_.add();
        sims_.add(faults);
        if (!sims_.ok())
            return;
        auto settings = sims_[0]->settings();
        settings["ZWGD"] = "34";
        sims_[0]->setSettings(settings);
        writeFile(dir_.filePath("lobby.json"), R"({"wiegand":34})");
        record_ = record.isEmpty() ? dir_.filePath("site.jsonl") : record;
        writeFile(site(), QStringLiteral("record = \"%1\"\n[groups.lobby]\nsettings = "
                                         "\"lobby.json\"\n[doors]\n"
                                         "matching = { port = \"%2\", group = \"lobby\" }\n"
                                         "door = { port = \"%3\", group = \"lobby\"%4 }\n")
                              .arg(record_, sims_.path(*sims_[0]), sims_.path(*sims_[1]),
                                   doorSet.isEmpty() ? QString() : ", set = " + doorSet)
                              .toUtf8());
    }
    const Readers& readers() const { return sims_; }
    QString site() const { return dir_.filePath("site.toml"); }
    QString label(int door) const
    {
        return (door == 0 ? QStringLiteral("matching (") : QStringLiteral("door (")) +
               sims_.path(*sims_[std::size_t(door)]) + QLatin1Char(')');
    }
    void appendRecordLine(const QByteArray& line) const
    {
        QFile file(record_);
        QVERIFY(file.open(QIODevice::Append));
        file.write(line + '\n');
    }
    // The record's line about `door`, the last one.
    QJsonObject recordLine(const QString& door) const
    {
        QFile file(record_);
        QJsonObject found;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value("door").toString() == door)
                    found = o;
            }
        return found;
    }

private:
    QTemporaryDir dir_;
    Readers sims_;
    QString record_;
};

// One door of the group "lobby" (Wiegand 34, and the firmware its row gives): its reader
// holds Wiegand 26 and reports `version`, or waits in its boot-loader. After an upload it
// restarts into the new firmware, which reports 1.08.
class FirmwareDoorSite
{
public:
    FirmwareDoorSite(const QString& version, bool inBootLoader, const Faults& faults,
                     const QString& firmware)
    {
        Faults restarting = faults;
        restarting.restartAfterUpload = std::chrono::milliseconds{100};
        restarting.versionAfterUpload = "1.08";
        readersim::ReaderSim& sim = sims_.add(restarting);
        if (!sims_.ok())
            return;
        auto settings = sim.settings();
        settings["ZVER"] = version.toStdString();
        sim.setSettings(settings);
        if (inBootLoader)
            sim.enterBootLoader();
        image_ = vantrel::testing::patternedPayload(2 * 262, 7, 3, 256);
        const QString rom = roms_.write(image_ + vantrel::testing::countField(2 * 262 + 4));
        writeFile(dir_.filePath("lobby.json"), R"({"wiegand":34})");
        const QString firmwareLine =
            firmware == "none"
                ? QString()
                : QStringLiteral("firmware = { rom = \"%1\", version = \"1.08\"%2 }\n")
                      .arg(rom, firmware);
        writeFile(site(), QStringLiteral("record = \"%1\"\n[groups.lobby]\nsettings = "
                                         "\"lobby.json\"\n%2[doors]\n"
                                         "door = { port = \"%3\", group = \"lobby\" }\n")
                              .arg(dir_.filePath("site.jsonl"), firmwareLine, sims_.path(*sims_[0]))
                              .toUtf8());
    }
    const Readers& readers() const { return sims_; }
    readersim::ReaderSim& reader() const { return *sims_[0]; }
    QString site() const { return dir_.filePath("site.toml"); }
    QString label() const { return "door (" + sims_.path(*sims_[0]) + ")"; }
    bool imageLoaded() const
    {
        const std::vector<std::uint8_t> loaded = reader().bootImage();
        return QByteArray(reinterpret_cast<const char*>(loaded.data()), qsizetype(loaded.size())) ==
               image_;
    }
    QJsonObject recordLine() const
    {
        QFile file(dir_.filePath("site.jsonl"));
        QJsonObject last;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (QJsonDocument::fromJson(line).object().value("phase") == "outcome")
                    last = QJsonDocument::fromJson(line).object();
        return last;
    }

private:
    QTemporaryDir dir_;
    vantrel::testing::RomFolder roms_;
    Readers sims_;
    QByteArray image_;
};

QStringList keysOf(const QJsonArray& entries)
{
    QStringList keys;
    for (const QJsonValue e : entries)
        keys << e.toObject().value("key").toString() + "=" +
                    e.toObject().value("setting").toString();
    return keys;
}

} // namespace

class CliApplyTest : public QObject
{
    Q_OBJECT
private slots:
    void doorLeftAsItsLineSays_data()
    {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QString>("line");     // the door's result
        QTest::addColumn<QStringList>("sent"); // the set commands it received
        QTest::addColumn<bool>("matches");     // in the record
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("differences");
        QTest::addColumn<int>("heldInRecord"); // the Wiegand type the record says it holds

        const QStringList wiegand{"ZWGD=Wiegand type"};
        QTest::newRow("written and verified")
            << Faults{} << "1 setting (Wiegand type) written and stored, verified"
            << QStringList{"ZWGD34\r"} << true << wiegand << QStringList{} << 0;
        Faults keepsAnother;
        keepsAnother.storeInstead = {{"ZWGD", "37"}};
        QTest::newRow("verify finds another value")
            << keepsAnother
            << "1 setting (Wiegand type) written and stored; verify: the reader holds other "
               "values for ZWGD (Wiegand type)"
            << QStringList{"ZWGD34\r"} << false << wiegand << wiegand << 37;
        Faults silentSet;
        silentSet.silentKeys = {"ZWGD"};
        QTest::newRow("set command unacknowledged")
            << silentSet
            << "ZWGD: no acknowledgement within 1000 ms; the reader holds settings partly "
               "written and not stored"
            << QStringList{"ZWGD34\r"} << false << QStringList{} << wiegand << 26;
        Faults silentStore;
        silentStore.silentKeys = {"ZSAV"};
        QTest::newRow("store unacknowledged")
            << silentStore
            << "ZSAV: no acknowledgement within 1000 ms; the reader holds every new setting, "
               "not stored"
            << QStringList{"ZWGD34\r"} << false << wiegand << wiegand << 26;
        Faults gone;
        gone.vanishOnKey = "ZWGD";
        QTest::newRow("port gone at the set command")
            << gone
            << "ZWGD: the port is gone (the device was unplugged, or its other end closed); "
               "the reader holds settings partly written and not stored"
            << QStringList{"ZWGD34\r"} << false << QStringList{} << wiegand << 26;
    }
    void doorLeftAsItsLineSays()
    {
        QFETCH(Faults, faults);
        QFETCH(QString, line);
        QFETCH(QStringList, sent);
        QFETCH(bool, matches);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, differences);
        QFETCH(int, heldInRecord);
        TwoDoorSite site(faults);
        REQUIRE_READERS(site.readers());
        const CliRun run = runCli({"apply", "--site", site.site()});
        const bool ok = line.endsWith("verified");
        QVERIFY2(run.exitCode == (ok ? 0 : 1), qPrintable(report(run)));
        QVERIFY2((ok ? run.out : run.err).contains((site.label(1) + ": " + line + "\n").toUtf8()),
                 qPrintable(report(run)));
        QVERIFY2(run.out.contains((site.label(0) + ": already matches\n").toUtf8()),
                 qPrintable(report(run)));
        QCOMPARE(site.readers()[0]->commands(), std::vector<std::string>{"ZGET\r"});
        QStringList received;
        for (const std::string& command : site.readers()[1]->commands())
            if (command != "ZGET\r" && command != "ZSAV\r")
                received << QString::fromStdString(command);
        QCOMPARE(received, sent);

        const QJsonObject door = site.recordLine("door");
        QCOMPARE(door.value("command").toString(), QString("apply"));
        QCOMPARE(door.value("ok").toBool(), ok);
        QCOMPARE(door.value("result").toString(), line);
        QCOMPARE(door.value("matches").toBool(), matches);
        QCOMPARE(keysOf(door.value("changes").toArray()), changes);
        QCOMPARE(keysOf(door.value("differences").toArray()), differences);
        if (heldInRecord != 0)
            QCOMPARE(door.value("differences").toArray().at(0).toObject().value("held").toInt(),
                     heldInRecord);
        QCOMPARE(site.recordLine("matching").value("matches").toBool(), true);
    }

    // A door whose apply ended with settings written and not stored (or stored or not,
    // unknown) matches at its next read, and still is not safe: audit says so, and the next
    // apply stores it ("ZSAV\r" alone between its reads) and says so; the one after that
    // finds nothing to do.
    void unstoredDoorStoredByTheNextApply_data()
    {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QString>("stored"); // the first apply's line says
        QTest::addColumn<bool>("unstored");  // the next apply stores it
        QTest::addColumn<bool>("cutOff");    // an intent of a killed apply follows the line
        Faults silentSet;
        silentSet.silentKeys = {"ZWGD"};
        QTest::newRow("set command unacknowledged") << silentSet << "no" << true << false;
        Faults silentStore;
        silentStore.silentKeys = {"ZSAV"};
        QTest::newRow("store unacknowledged") << silentStore << "unknown" << true << false;
        QTest::newRow("written and verified") << Faults{} << "yes" << false << false;
        QTest::newRow("an apply killed after its intent") << Faults{} << "yes" << true << true;
    }
    void unstoredDoorStoredByTheNextApply()
    {
        QFETCH(Faults, faults);
        QFETCH(QString, stored);
        QFETCH(bool, unstored);
        QFETCH(bool, cutOff);
        TwoDoorSite site(faults);
        REQUIRE_READERS(site.readers());
        readersim::ReaderSim& door = *site.readers()[1];
        runCli({"apply", "--site", site.site()});
        QCOMPARE(site.recordLine("door").value("stored").toString(), stored);
        QCOMPARE(door.settings().at("ZWGD"), std::string("34"));
        door.setFaults({});
        if (cutOff)
            site.appendRecordLine(
                R"({"time":"2027-01-03T18:00:00.000Z","command":"apply",)"
                R"("phase":"intent","door":"door","group":"lobby","ok":false,)"
                R"("result":"","sending":[{"key":"ZWGD","before":26,"after":34}]})");

        const CliRun audit = runCli({"audit", "--site", site.site()});
        QVERIFY2(audit.exitCode == 0, qPrintable(report(audit)));
        const QString audited = site.recordLine("door").value("result").toString();
        QVERIFY2(unstored ? audited.startsWith("matches, not stored since 20")
                          : audited == "matches",
                 qPrintable(audited));
        QCOMPARE(audit.out.contains((" matches, not stored: " + site.label(1)).toUtf8()), unstored);

        door.clearRecord();
        const CliRun next = runCli({"apply", "--site", site.site()});
        QVERIFY2(next.exitCode == 0, qPrintable(report(next)));
        const QString said =
            unstored ? "stored what the reader held unstored, verified" : "already matches";
        QVERIFY2(next.out.contains((site.label(1) + ": " + said + "\n").toUtf8()),
                 qPrintable(report(next)));
        const std::vector<std::string> sent =
            unstored ? std::vector<std::string>{"ZGET\r", "ZSAV\r", "ZGET\r"}
                     : std::vector<std::string>{"ZGET\r"};
        QCOMPARE(door.commands(), sent);
        QCOMPARE(door.storedSettings().at("ZWGD"), std::string("34"));
        QCOMPARE(site.recordLine("door").value("result").toString(), said);

        door.clearRecord();
        const CliRun last = runCli({"apply", "--site", site.site()});
        QVERIFY2(last.out.contains((site.label(1) + ": already matches\n").toUtf8()),
                 qPrintable(report(last)));
        QCOMPARE(door.commands(), std::vector<std::string>{"ZGET\r"});
    }

    // A door's own settings win over its group's: the dry run and audit mark them as the
    // door's own, apply sends the door exactly what differs from them, and the record
    // carries them.
    void doorsOwnSettingsWin()
    {
        TwoDoorSite site(Faults{}, {}, R"({ wiegand = 37, formats = { mifare = "M:%08X" } })");
        REQUIRE_READERS(site.readers());
        const CliRun plan = runCli({"apply", "--site", site.site(), "--dry-run"});
        // A dry run that finds a change exits 3: changes pending, nothing failed.
        QVERIFY2(plan.exitCode == 3, qPrintable(report(plan)));
        QVERIFY2(plan.out.contains(("1 door already matches: " + site.label(0)).toUtf8()),
                 qPrintable(report(plan)));
        QVERIFY2(plan.out.contains("-> \"M:%08X\" (this door's own); Wiegand type: 26 -> 37 "
                                   "(this door's own): " +
                                   site.label(1).toUtf8()),
                 qPrintable(report(plan)));
        const QStringList lines = QString::fromUtf8(plan.out).split('\n');
        const auto cardLine = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
            return l.startsWith("    Mifare card line: ");
        });
        QVERIFY2(cardLine != lines.end() && cardLine->endsWith(" (this door's own)"),
                 qPrintable(report(plan)));
        QCOMPARE(site.readers()[1]->commands(), std::vector<std::string>{"ZGET\r"});
        const CliRun json = runCli({"apply", "--site", site.site(), "--dry-run", "--json"});
        QStringList own;
        for (const QByteArray& text : json.out.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(text).object();
            for (const QJsonValue d : o.value("differences").toArray())
                if (d.toObject().value("door_setting").toBool())
                    own << o.value("door").toString() + ":" + d.toObject().value("key").toString();
        }
        QCOMPARE(own, (QStringList{"door:ZFMM", "door:ZWGD"}));

        site.readers()[0]->clearRecord();
        site.readers()[1]->clearRecord();
        const CliRun run = runCli({"apply", "--site", site.site()});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(site.readers()[0]->commands(), std::vector<std::string>{"ZGET\r"});
        QStringList received;
        for (const std::string& command : site.readers()[1]->commands())
            if (command != "ZGET\r" && command != "ZSAV\r")
                received << QString::fromStdString(command);
        QCOMPARE(received, (QStringList{"ZFMMM:%08X\r", "ZWGD37\r"}));
        const QJsonObject line = site.recordLine("door");
        QCOMPARE(line.value("matches").toBool(), true);
        QCOMPARE(
            line.value("door_settings").toObject(),
            QJsonDocument::fromJson(R"({"formats":{"mifare":"M:%08X"},"wiegand":37})").object());
        QVERIFY(!site.recordLine("matching").contains("door_settings"));

        // Back to the group's value behind the site's back: audit names the door's own.
        auto settings = site.readers()[1]->settings();
        settings["ZWGD"] = "34";
        site.readers()[1]->setSettings(settings);
        const CliRun audit = runCli({"audit", "--site", site.site()});
        QVERIFY2(audit.exitCode == 1, qPrintable(report(audit)));
        QVERIFY2(audit.out.contains("1 reader differs in Wiegand type: 34 here, 37 on file (this "
                                    "door's own): " +
                                    site.label(1).toUtf8()),
                 qPrintable(report(audit)));
        QVERIFY2(audit.out.contains(("1 reader matches: " + site.label(0)).toUtf8()),
                 qPrintable(report(audit)));
    }

    // A record on a file system with no room left. With no room even for the site's lock
    // beside the record, the apply touches no door. With room for the lock alone, a door
    // whose intent cannot be written is not changed: nothing reaches a reader that the
    // record does not name first. The run says why the lines are missing, counts them, and
    // fails.
    void recordThatCannotBeWritten()
    {
        QTemporaryDir full;
        if (::mount("tmpfs", full.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no tmpfs can be mounted here (mounting needs root)");
        QFile filler(full.filePath("filler"));
        filler.open(QIODevice::WriteOnly);
        while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
        }
        const QString record = full.filePath("site.jsonl");
        TwoDoorSite site(Faults{}, record);
        REQUIRE_READERS(site.readers());

        const CliRun refused = runCli({"apply", "--site", site.site()});
        QVERIFY2(refused.exitCode == 2, qPrintable(report(refused)));
        QCOMPARE(QString::fromUtf8(refused.err),
                 record + ".lock: cannot lock the site's record: No space left on device\n");
        QVERIFY(site.readers()[1]->receivedBytes().empty());

        // One page free: the lock's. Closed first, so that nothing the filler still
        // buffers takes the page back.
        filler.close();
        QVERIFY(QFile::resize(filler.fileName(), QFileInfo(filler.fileName()).size() - 4096));
        const CliRun run = runCli({"apply", "--site", site.site()});
        ::umount(full.path().toLocal8Bit().constData());
        // The door to change had no room for its intent: nothing changed it, and it fails.
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QVERIFY2(run.out.endsWith("0 doors brought to the site, 1 already matching, 1 failed\n"),
                 qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.err),
                 record + ": cannot write the site's record: No space left on device\n" +
                     site.label(1) +
                     ": not changed: the site's record could not take the line saying what "
                     "was to be sent\n"
                     "2 doors have no line in the site's record: No space left on device\n");
        QCOMPARE(site.readers()[1]->storedSettings().at("ZWGD"), std::string("26"));
        QVERIFY(site.readers()[1]->receivedBytes().find("ZWGD") == std::string::npos);
    }

    // A door whose firmware would go back, refused with nothing sent unless the command or
    // the group allows it, and named as a downgrade when made; a reader that waits in its
    // boot-loader gets its group's firmware (found by its greeting alone: a silent running
    // firmware is not told to start one), and a door of a group without firmware keeps its
    // time-out. "{door}" is the door's label; `result` its record line's.
    void firmwareOfTheGroup_data()
    {
        QTest::addColumn<QString>("version");   // the reader reports
        QTest::addColumn<bool>("inBootLoader"); // the reader waits there, answering no ZGET
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QString>("firmware"); // after the group's version; "none": no firmware
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("loaded"); // the image reached the boot-loader
        const QString refused =
            "firmware 1.09 is newer than the group's 1.08; not downgraded without "
            "--allow-downgrade";
        const QString downgraded = "firmware downgraded 1.09 -> 1.08; 1 setting (Wiegand type) "
                                   "written and stored, verified";
        const QString noReply = "ZGET: no reply within 5000 ms";
        QTest::newRow("downgrade refused") << "1.09" << false << Faults{} << "" << QStringList{}
                                           << 1 << "{door}: " + refused + "\n"
                                           << refused << false;
        QTest::newRow("downgrade refused, dry run")
            << "1.09" << false << Faults{} << "" << QStringList{"--dry-run"} << 1
            << "1 door cannot be planned: {door} (" + refused + ")\n"
            << refused << false;
        QTest::newRow("no known order, refused")
            << "VR-SIM 1.0" << false << Faults{} << "" << QStringList{} << 1 << QString()
            << "firmware VR-SIM 1.0 has no known order against the group's 1.08; not loaded "
               "without --allow-downgrade"
            << false;
        QTest::newRow("downgrade allowed by the option")
            << "1.09" << false << Faults{} << "" << QStringList{"--allow-downgrade"} << 0
            << "{door}: " + downgraded + "\n"
            << downgraded << true;
        QTest::newRow("downgrade allowed by the group")
            << "1.09" << false << Faults{} << ", downgrade = true" << QStringList{} << 0
            << "{door}: " + downgraded + "\n"
            << downgraded << true;
        QTest::newRow("downgrade allowed, dry run")
            << "1.09" << false << Faults{} << "" << QStringList{"--dry-run", "--allow-downgrade"}
            << 3 << "1 door would downgrade firmware 1.09 -> 1.08; Wiegand type: 26 -> 34: {door}\n"
            << "would downgrade firmware 1.09 -> 1.08; Wiegand type: 26 -> 34" << false;
        QTest::newRow("upgrade")
            << "1.07" << false << Faults{} << "" << QStringList{} << 0 << QString()
            << "firmware 1.08 loaded; 1 setting (Wiegand type) written and stored, verified"
            << true;
        const QString recovered = "found waiting in its boot-loader; firmware 1.08 loaded (2 "
                                  "blocks); 1 setting (Wiegand type) written and stored, verified";
        QTest::newRow("waiting in its boot-loader")
            << "1.07" << true << Faults{} << "" << QStringList{} << 0
            << "{door}: " + recovered + "\n"
            << recovered << true;
        QTest::newRow("waiting in its boot-loader, dry run")
            << "1.07" << true << Faults{} << "" << QStringList{"--dry-run"} << 1 << QString()
            << noReply + "; does not answer; may wait in its boot-loader, where apply would "
                         "load firmware 1.08"
            << false;
        QTest::newRow("waiting in its boot-loader, a group without firmware")
            << "1.07" << true << Faults{} << "none" << QStringList{} << 1
            << "{door}: " + noReply + "\n"
            << noReply << false;
        Faults silent;
        silent.silentKeys = {"ZGET"};
        QTest::newRow("a silent running firmware is not updated")
            << "1.07" << false << silent << "" << QStringList{} << 1 << QString()
            << noReply + "; no boot-loader answered its greeting either" << false;
    }
    void firmwareOfTheGroup()
    {
        QFETCH(QString, version);
        QFETCH(bool, inBootLoader);
        QFETCH(Faults, faults);
        QFETCH(QString, firmware);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QString, result);
        QFETCH(bool, loaded);
        FirmwareDoorSite site(version, inBootLoader, faults, firmware);
        REQUIRE_READERS(site.readers());
        const CliRun run = runCli(QStringList{"apply", "--site", site.site()} + options);
        QVERIFY2(run.exitCode == exitCode, qPrintable(report(run)));
        if (!said.isEmpty())
            QVERIFY2((run.out + run.err).contains(said.replace("{door}", site.label()).toUtf8()),
                     qPrintable(report(run)));
        const QJsonObject line = site.recordLine();
        QCOMPARE(line.value("result").toString(), result);
        QCOMPARE(line.value("ok").toBool(), exitCode == 0);
        QCOMPARE(site.imageLoaded(), loaded);
        // Not loaded: the read alone, or (a silent firmware) the read and the greetings;
        // never a hand-over to the boot-loader nor a setting.
        const std::string received = site.reader().receivedBytes();
        if (!loaded && faults.silentKeys.empty())
            QCOMPARE(received, std::string("ZGET\r"));
        if (!loaded) {
            QCOMPARE(site.reader().inBootLoader(), inBootLoader);
            QVERIFY(received.find("RPOG") == std::string::npos);
        }
        if (loaded)
            QCOMPARE(site.reader().storedSettings().at("ZWGD"), std::string("34"));
    }

    // Two applies on one site: the second is told who runs the first and touches no door,
    // and appends nothing to the record; once the first lets go, an apply runs.
    void secondApplyTouchesNoDoor()
    {
        TwoDoorSite site(Faults{});
        REQUIRE_READERS(site.readers());
        vantrel::Site held;
        held.record = QFileInfo(site.site()).dir().filePath("site.jsonl").toStdString();
        auto lock = vantrel::takeSiteLock(held, {"0123456789abcdef", "alice", "desk-7", "0.2"});
        QVERIFY(std::holds_alternative<vantrel::SiteLock>(lock));

        const CliRun refused = runCli({"apply", "--site", site.site()});
        QVERIFY2(refused.exitCode == 2, qPrintable(report(refused)));
        const QString err = QString::fromUtf8(refused.err);
        QVERIFY2(err.startsWith(QStringLiteral("another apply on this site is running (pid %1, "
                                               "user alice, host desk-7, since ")
                                    .arg(QCoreApplication::applicationPid())),
                 qPrintable(report(refused)));
        QVERIFY(refused.out.isEmpty());
        QVERIFY(site.readers()[0]->receivedBytes().empty());
        QVERIFY(site.readers()[1]->receivedBytes().empty());
        QVERIFY(site.recordLine("door").isEmpty());

        std::get<vantrel::SiteLock>(lock).release();
        const CliRun run = runCli({"apply", "--site", site.site()});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QJsonObject line = site.recordLine("door");
        QCOMPARE(line.value("run").toString().size(), 16);
        QVERIFY(!line.value("user").toString().isEmpty());
        QCOMPARE(line.value("site_sha256").toString().size(), 64);
        QCOMPARE(line.value("settings_sha256").toString().size(), 64);
    }
};

QTEST_GUILESS_MAIN(CliApplyTest)
#include "apply_test.moc"
