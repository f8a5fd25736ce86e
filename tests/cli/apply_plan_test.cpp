// apply --dry-run --plan-out FILE, then apply --plan FILE, against simulated readers: with
// nothing changed in between, each reader gets exactly the set commands the plan names
// (and the firmware), a door already matching gets nothing but the read; a door whose
// reader or whose site entry changed since is refused with its reason, the others done;
// anything wrong with the plan or the options is refused before any door is touched.
#include "cli/support/cli_process.h"
#include "cli/support/readers.h"
#include "common/rom_builder.h"
#include "reader_sim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::testing::CliRun;
using vantrel::testing::Readers;
using vantrel::testing::report;
using vantrel::testing::runCli;

namespace {

// Runs the command line tool as a child process, first to make a plan and then to carry it out,
// and judges it by its exit code and messages, by what the simulated readers received and by the
// site's record. A PlanSite holds the readers, the site's files and the ROM; each test builds its
// own, so nothing passes from one test to the next. The readers' logs are cleared between the dry
// run and the apply, so that what they hold afterwards comes from the apply alone. Changes made
// between the two runs are what the plan must notice or withstand.
constexpr int kBlock = 262;

// A failed check returns from this function only and the caller runs on, so a test that depends on
// the file has to ask QTest::currentTestFailed(). Truncating lets a test replace a file already
// written, such as lobby.json.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a record not yet begun can be compared before
// and after a run like one that exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Doors "a" and "b" of the group "lobby" (Wiegand 34) hold 26, "m" already holds 34; "g" of
// the group "gate" (Wiegand 37, firmware VR7 1.07) holds 26 and runs VR7 1.06. A fifth
// reader, "n", is on no door until a test adds it.
class PlanSite
{
public:
    // If a reader could not be started, this returns with no site file written; tests therefore
    // call REQUIRE_READERS straight after construction.
    PlanSite()
    {
        readersim::Faults restarting;
        restarting.restartAfterUpload = std::chrono::milliseconds{50};
        restarting.versionAfterUpload = "VR7 1.07";
        // Position 3 in kDoors is "g", the one door whose group has firmware, so only its reader
        // is given the restart and the version reported after an upload.
        for (int i = 0; i < 5; ++i)
            sims_.add(i == 3 ? restarting : readersim::Faults{});
        if (!sims_.ok())
            return;
        set("m", "ZWGD", "34");
        set("g", "ZVER", "VR7 1.06");
        // With kBlock at 262 the payload is asked for with 524 and the count field with 528, the
        // payload's figure plus 4; the two have to change together. The bytes are kept in rom_
        // because a test compares their digest with the plan's.
        rom_ = vantrel::testing::patternedPayload(2 * kBlock, 7, 0xC0, 256) +
               vantrel::testing::countField(2 * kBlock + 4);
        writeFile(dir_.filePath("gate.rom"), rom_);
        writeFile(dir_.filePath("lobby.json"), R"({"wiegand":34})");
        writeFile(dir_.filePath("gate.json"), R"({"wiegand":37})");
        writeSite(site(), false);
    }
    const Readers& readers() const { return sims_; }
    // The name must be one of kDoors: for another, indexOf gives -1, which is no valid index once
    // converted.
    readersim::ReaderSim& sim(const QString& door) const
    {
        return *sims_[std::size_t(kDoors.indexOf(door))];
    }
    // Changes the reader behind the tool's back: the whole set is read, one key replaced and the
    // set put back. Nothing is sent as a command, so setCommands does not show the change.
    void set(const QString& door, const std::string& key, const std::string& value) const
    {
        auto settings = sim(door).settings();
        settings[key] = value;
        sim(door).setSettings(settings);
    }
    QString site() const { return dir_.filePath("site.toml"); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // The form in which the tool names a door on stderr, ahead of its result.
    QString label(const QString& door) const
    {
        return door + " (" + Readers::path(sim(door)) + ")";
    }
    QByteArray rom() const { return rom_; }
    // With `withN`, the door "n" too.
    void writeSite(const QString& path, bool withN) const
    {
        // The record, settings and ROM are given by bare names, so they are looked for beside the
        // site file, where the constructor puts them and file() finds them.
        QString toml = QStringLiteral("record = \"site.jsonl\"\n"
                                      "[groups.lobby]\nsettings = \"lobby.json\"\n"
                                      "[groups.gate]\nsettings = \"gate.json\"\n"
                                      "firmware = { rom = \"gate.rom\", version = \"VR7 1.07\" }\n"
                                      "[doors]\n");
        // The doors go into the site file in the order of kDoors, which is the order the plan's
        // doors and batches are expected in.
        for (const QString& door : kDoors) {
            if (door == "n" && !withN)
                continue;
            toml += QStringLiteral("%1 = { port = \"%2\", group = \"%3\" }\n")
                        .arg(door, Readers::path(sim(door)), door == "g" ? "gate" : "lobby");
        }
        writeFile(path, toml.toUtf8());
    }
    // Empties the simulated readers' logs of what they received; the site's record file stays as
    // it is.
    void clearRecords() const
    {
        for (const auto& sim : sims_)
            sim->clearRecord();
    }
    // The set commands the door's reader received, CRs left out ("ZWGD34").
    QString setCommands(const QString& door) const
    {
        // The read, the store and whatever does not start with 'Z' are left out. "ZWGD34\r" loses
        // its last character and becomes "ZWGD34"; a door sent nothing gives its name, a colon and
        // a space, as in "m: ", and the rows spell it that way.
        QStringList sent;
        for (const std::string& command : sim(door).commands())
            if (command.starts_with('Z') && command != "ZGET\r" && command != "ZSAV\r")
                sent << QString::fromStdString(command).chopped(1);
        return door + ": " + sent.join(' ');
    }
    // The last line naming the door wins, so a door with several lines is judged by its latest. A
    // door without a line gives an empty object, and the empty piece after the final newline
    // matches no door.
    QJsonObject recordLine(const QString& door) const
    {
        QJsonObject found;
        for (const QByteArray& line : readFile(file("site.jsonl")).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("door").toString() == door)
                found = o;
        }
        return found;
    }
    // A dry run writing its plan to `plan`: every door read, nothing else sent.
    void makePlan(const QString& plan) const
    {
        // Changes pending give exit code 3, not 0, so only the code for a refused run is ruled out
        // here, and the file's existence shows that a plan was made.
        const CliRun run = runCli({"apply", "--site", site(), "--dry-run", "--plan-out", plan});
        QVERIFY2(run.exitCode != 2 && QFile::exists(plan), qPrintable(report(run)));
        // "n" is on no door, so its reader has an empty log; the others have the one read.
        for (const auto& s : sims_)
            QVERIFY(s->commands().empty() || s->commands() == std::vector<std::string>{"ZGET\r"});
        // Without this the dry run's reads would count as the apply's, and no reader could pass
        // for silent.
        clearRecords();
    }

    // One order serves three uses: the index of a door's reader in sims_, the order in the site
    // file and the order expected in the plan. A new name needs a further reader in the
    // constructor's loop.
    static inline const QStringList kDoors{"a", "b", "m", "g", "n"};

private:
    // Declared first and so destroyed last: the directory is removed after the readers are gone.
    QTemporaryDir dir_;
    Readers sims_;
    QByteArray rom_;
};

// The plan file with one member of one door's entry replaced, as by hand.
void editPlannedDoor(const QString& plan, const QString& door, const QString& member,
                     const QJsonValue& value)
{
    // Qt's JSON values are copies, so the changed entry has to go back into the array and the
    // array into the top object before the file is written. A door the plan does not have leaves
    // its content unchanged.
    QJsonObject top = QJsonDocument::fromJson(readFile(plan)).object();
    QJsonArray doors = top.value("doors").toArray();
    for (int i = 0; i < doors.size(); ++i) {
        QJsonObject entry = doors.at(i).toObject();
        if (entry.value("door").toString() != door)
            continue;
        entry[member] = value;
        doors[i] = entry;
    }
    top["doors"] = doors;
    writeFile(plan, QJsonDocument(top).toJson());
}

// The write channel is closed after the input, as a child reading stdin to its end would otherwise
// wait for more.
CliRun runWithInput(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    vantrel::testing::startCli(process, arguments);
    process.write(input);
    process.closeWriteChannel();
    return vantrel::testing::finishRun(process, vantrel::testing::kCliFinishMs);
}

} // namespace

class CliApplyPlanTest : public QObject
{
    Q_OBJECT
private slots:
    // The words in "between" must match those planCarriedOut compares; "nothing" matches none of
    // them, so the plan is carried out as made.
    void planCarriedOut_data()
    {
        QTest::addColumn<QString>("between"); // what happens between the plan and apply
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("sent");    // each door's set commands
        QTest::addColumn<QStringList>("refused"); // "door: why"
        QTest::addColumn<QStringList>("silent");  // doors whose readers received no byte
        const QStringList planned{"a: ZWGD34", "b: ZWGD34", "m: ", "g: ZWGD37"};
        QTest::newRow("nothing") << "nothing" << 0 << planned << QStringList{} << QStringList{};
        QTest::newRow("a door added to the site file")
            << "door added" << 0 << planned << QStringList{} << QStringList{};
        // 42 is in neither settings file, so seeing ZWGD42 at the reader proves that the value
        // sent comes from the plan and is not worked out again from the site.
        QTest::newRow("the plan edited by hand")
            << "plan edited" << 0 << QStringList{"a: ZWGD42", "b: ZWGD34", "m: ", "g: ZWGD37"}
            << QStringList{} << QStringList{};
        // "b" held 26 when the plan was made and holds 37 now. That only shows on reading it, so
        // its reader gets the read and is not listed as silent.
        QTest::newRow("a reader holds other settings")
            << "reader settings" << 1 << QStringList{"a: ZWGD34", "b: ", "m: ", "g: ZWGD37"}
            << QStringList{"b: reader changed since the plan: held settings"} << QStringList{};
        QTest::newRow("a reader reports another version")
            << "reader version" << 1 << QStringList{"a: ZWGD34", "b: ", "m: ", "g: ZWGD37"}
            << QStringList{"b: reader changed since the plan: version VR-SIM 1.1, the plan "
                           "read VR-SIM 1.0"}
            << QStringList{};
        const QString entry = ": site entry changed since the plan";
        // "a", "b" and "m" share lobby.json, so one edit refuses all three, even "m", which needed
        // nothing. The site's files alone show the change, so their readers receive no byte, while
        // "g" has its own settings file and is done.
        QTest::newRow("the group's settings file edited")
            << "settings file" << 1 << QStringList{"a: ", "b: ", "m: ", "g: ZWGD37"}
            << QStringList{"a" + entry, "b" + entry, "m" + entry} << QStringList{"a", "b", "m"};
        QTest::newRow("another ROM written into the plan")
            << "plan firmware" << 1 << QStringList{"a: ZWGD34", "b: ZWGD34", "m: ", "g: "}
            << QStringList{"g" + entry} << QStringList{"g"};
    }
    void planCarriedOut()
    {
        QFETCH(QString, between);
        QFETCH(int, exitCode);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, silent);
        PlanSite site;
        REQUIRE_READERS(site.readers());
        const QString plan = site.file("plan.json");
        site.makePlan(plan);
        // A failed check inside makePlan only left makePlan; without this the test would go on
        // with no usable plan.
        if (QTest::currentTestFailed())
            return;
        if (between == "door added") {
            site.writeSite(site.site(), true);
        } else if (between == "plan edited") {
            // The whole "set" array is replaced, so this one setting is all that the plan then
            // asks of "a".
            editPlannedDoor(plan, "a", "set",
                            QJsonArray{QJsonObject{{"key", "ZWGD"}, {"value", 42}}});
        } else if (between == "plan firmware") {
            editPlannedDoor(plan, "g", "firmware",
                            QJsonObject{{"version", "VR7 1.07"}, {"rom_sha256", QString(64, 'f')}});
        } else if (between == "reader settings") {
            site.set("b", "ZWGD", "37");
        } else if (between == "reader version") {
            site.set("b", "ZVER", "VR-SIM 1.1");
        } else if (between == "settings file") {
            writeFile(site.file("lobby.json"), R"({"wiegand":37})");
        }

        // No --site is given: the plan itself says which site it is for.
        const CliRun run = runCli({"apply", "--plan", plan});
        QVERIFY2(run.exitCode == exitCode, qPrintable(report(run)));
        const QStringList planDoors{"a", "b", "m", "g"};
        QStringList got;
        for (const QString& door : planDoors)
            got << site.setCommands(door);
        QCOMPARE(got, sent);
        // Among the rows, "g" is silent only when its firmware entry was altered. Otherwise its
        // reader must have entered the boot loader exactly once and hold the new version.
        const bool gateDone = !silent.contains("g");
        QCOMPARE(site.sim("g").bootLoaderEntries(), gateDone ? 1 : 0);
        QCOMPARE(site.sim("g").settings().at("ZVER"),
                 std::string(gateDone ? "VR7 1.07" : "VR7 1.06"));
        // "n" is on no door of the plan, whatever the site holds by now.
        for (const QString& door : PlanSite::kDoors)
            QCOMPARE(site.sim(door).receivedBytes().empty(), silent.contains(door) || door == "n");
        for (const QString& door : planDoors) {
            // Finds the door's refusal by its name and the colon after it. For "b: reader changed
            // since the plan: held settings" the door's size plus 2 is 3, and what follows from
            // there is the reason, colons included.
            const auto why = std::find_if(refused.begin(), refused.end(), [&](const QString& r) {
                return r.startsWith(door + ": ");
            });
            const QJsonObject line = site.recordLine(door);
            QCOMPARE(line.value("command").toString(), QString("apply"));
            QCOMPARE(line.value("ok").toBool(), why == refused.end());
            if (why == refused.end())
                continue;
            const QString result = why->mid(door.size() + 2);
            // The newline is part of what is looked for, so the reason must end the line with
            // nothing added to it.
            QVERIFY2(run.err.contains((site.label(door) + ": " + result + "\n").toUtf8()),
                     qPrintable(report(run)));
            QCOMPARE(line.value("result").toString(), result);
            // A door refused after its reader was asked must have had the read and nothing more,
            // not even a store.
            if (!silent.contains(door))
                QCOMPARE(site.sim(door).commands(), std::vector<std::string>{"ZGET\r"});
        }
    }

    // The plan through stdout and back through stdin: the lines for people go to stderr
    // meanwhile. The plan names the site, each door's reading and what it needs: a door
    // already matching nothing, the firmware by its version and its ROM's digest.
    void planThroughStandardStreams()
    {
        PlanSite site;
        REQUIRE_READERS(site.readers());
        const CliRun dry = runCli({"apply", "--site", site.site(), "--dry-run", "--plan-out", "-"});
        QVERIFY2(dry.exitCode != 2, qPrintable(report(dry)));
        QVERIFY2(dry.err.contains("would get"), qPrintable(report(dry)));
        // All of stdout is parsed as one document, so a single line for people among it would
        // leave the object empty and fail the checks below.
        const QJsonObject plan = QJsonDocument::fromJson(dry.out).object();
        QCOMPARE(plan.value("format").toString(), QString("vantrel-apply-plan"));
        QCOMPARE(plan.value("version").toInt(), 1);
        QCOMPARE(plan.value("site").toObject().value("path").toString(),
                 QFileInfo(site.site()).absoluteFilePath());
        QCOMPARE(plan.value("made").toObject().value("run").toString().size(), 16);
        QCOMPARE(plan.value("batches").toArray(), (QJsonArray{QJsonArray{"a", "b", "m", "g"}}));
        const QJsonArray doors = plan.value("doors").toArray();
        QCOMPARE(doors.size(), 4);
        // The plan follows the site file's order a, b, m, g, so index 2 is the matching door and
        // index 3 the one with firmware.
        const QJsonObject matching = doors.at(2).toObject();
        QCOMPARE(matching.value("door").toString(), QString("m"));
        QCOMPARE(matching.value("set").toArray(), QJsonArray{});
        QCOMPARE(matching.value("store").toBool(), false);
        QVERIFY(matching.value("firmware").isNull());
        QCOMPARE(matching.value("held").toObject().value("version").toString(),
                 QString("VR-SIM 1.0"));
        const QJsonObject gate = doors.at(3).toObject();
        QCOMPARE(gate.value("set").toArray(),
                 (QJsonArray{QJsonObject{{"key", "ZWGD"}, {"value", 37}}}));
        QCOMPARE(gate.value("store").toBool(), true);
        QCOMPARE(
            gate.value("firmware").toObject(),
            (QJsonObject{
                {"version", "VR7 1.07"},
                {"rom_sha256",
                 QString::fromLatin1(
                     QCryptographicHash::hash(site.rom(), QCryptographicHash::Sha256).toHex())}}));
        // Otherwise the log of "m" would hold two reads, the dry run's and the apply's, and the
        // check for a single one would fail.
        site.clearRecords();

        const CliRun run = runWithInput({"apply", "--plan", "-"}, dry.out);
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(site.setCommands("a"), QString("a: ZWGD34"));
        QCOMPARE(site.sim("m").commands(), std::vector<std::string>{"ZGET\r"});
    }

    // The batches the dry run cut are the plan's: its canary refused (its reader changed),
    // no further batch starts, whatever --batch the site or the command line would give now.
    void planKeepsItsBatches()
    {
        PlanSite site;
        REQUIRE_READERS(site.readers());
        const QString plan = site.file("plan.json");
        // For four doors "1,100%" gives a first batch of one, "a", and a second with the remaining
        // three.
        const CliRun dry = runCli(
            {"apply", "--site", site.site(), "--dry-run", "--batch", "1,100%", "--plan-out", plan});
        QVERIFY2(dry.exitCode == 3, qPrintable(report(dry)));
        QCOMPARE(QJsonDocument::fromJson(readFile(plan)).object().value("batches").toArray(),
                 (QJsonArray{QJsonArray{"a"}, QJsonArray{"b", "m", "g"}}));
        site.clearRecords();
        // "a" held 26 when it was planned, so its reader no longer matches the plan. It is refused
        // after the read and counts as a failed door, which stops the rollout before the second
        // batch.
        site.set("a", "ZWGD", "37");

        const CliRun run = runCli({"apply", "--plan", plan});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QVERIFY2(run.err.contains("stopped before batch 2: 1 door failed"),
                 qPrintable(report(run)));
        QVERIFY2(run.err.contains("3 doors left untouched: b, m, g"), qPrintable(report(run)));
        QCOMPARE(site.sim("a").commands(), std::vector<std::string>{"ZGET\r"});
        for (const QString door : {"b", "m", "g"})
            QVERIFY(site.sim(door).receivedBytes().empty());

        // The plan is still there and readable, so the refusal comes from giving --batch beside
        // it; exit code 2 sets it apart from the failed door's 1.
        const CliRun batched = runCli({"apply", "--plan", plan, "--batch", "2"});
        QVERIFY2(batched.exitCode == 2, qPrintable(report(batched)));
        QVERIFY2(batched.err.contains("--plan carries its own batches: give no --batch"),
                 qPrintable(report(batched)));
    }

    // A plan that leaves out a door it could not read would be carried out as if the door
    // needed nothing: none is written, and the dry run fails.
    void noPlanWithoutEveryDoorRead()
    {
        PlanSite site;
        REQUIRE_READERS(site.readers());
        // The reader goes before the dry run, so the other doors can be planned and "b" alone
        // stands in the way of the file.
        site.sim("b").vanish();
        const QString plan = site.file("plan.json");
        const CliRun run =
            runCli({"apply", "--site", site.site(), "--dry-run", "--plan-out", plan});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QVERIFY2(run.err.contains("no plan written: 1 door could not be read or planned\n"),
                 qPrintable(report(run)));
        QVERIFY(!QFile::exists(plan));
    }

    void refusedBeforeAnyDoor_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %plan, %site, %other stand for files
        QTest::addColumn<QByteArray>("planText");   // written as the plan; empty: a dry run's
        QTest::addColumn<QString>("said");          // on stderr
        // Left empty on purpose: the test then makes a real plan first, so the refusal is due to
        // the options and not to a bad file.
        const QByteArray made;
        QTest::newRow("door names beside the plan")
            << QStringList{"--plan", "%plan", "a"} << made
            << "--plan targets the plan's doors: name no door and no --exclude";
        QTest::newRow("--exclude beside the plan")
            << QStringList{"--plan", "%plan", "--exclude", "a"} << made
            << "--plan targets the plan's doors: name no door and no --exclude";
        QTest::newRow("a plan for another site")
            << QStringList{"--plan", "%plan", "--site", "%other"} << made
            << "%plan: the plan is for the site %site, not %other";
        QTest::newRow("a plan with --dry-run")
            << QStringList{"--plan", "%plan", "--dry-run"} << made
            << "--plan carries out a plan; its dry run was the one that made it";
        QTest::newRow("--plan-out without --dry-run")
            << QStringList{"--site", "%site", "--plan-out", "%plan"} << made
            << "--plan-out writes the plan of a dry run: give --dry-run";
        QTest::newRow("the plan and --json both on stdout")
            << QStringList{"--site", "%site", "--dry-run", "--plan-out", "-", "--json"} << made
            << "--plan-out - and --json both write to stdout: give the plan a file";
        // The placeholder is replaced inside the longer name, giving the plan's path with ".gone"
        // after it, a file the test does not write.
        QTest::newRow("no plan there")
            << QStringList{"--plan", "%plan.gone"} << made << "%plan.gone: cannot read the plan: ";
        QTest::newRow("a broken plan")
            << QStringList{"--plan", "%plan"} << QByteArray("{") << "%plan: not a plan: not JSON (";
        // "doors" is an object here, not an array, yet the message expected is about the version:
        // the version has to be judged before the rest of the plan.
        QTest::newRow("a plan of a later format")
            << QStringList{"--plan", "%plan"}
            << QByteArray(R"({"format":"vantrel-apply-plan","version":2,"doors":{}})")
            << "%plan: not a plan: version 2 is newer than this tool reads (1)";
        // Whole and valid JSON, so only the missing "format" tells that it is no plan.
        QTest::newRow("a site's record given as the plan")
            << QStringList{"--plan", "%plan"}
            << QByteArray(R"({"time":"T","command":"apply","door":"a","ok":true})")
            << "%plan: not a plan: no \"format\": \"vantrel-apply-plan\"";
    }
    // A refusal must leave no trace: exit code 2, the reason on stderr, no byte at a reader and
    // the record as it was.
    void refusedBeforeAnyDoor()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, planText);
        QFETCH(QString, said);
        PlanSite site;
        REQUIRE_READERS(site.readers());
        const QString plan = site.file("plan.json");
        if (planText.isEmpty())
            site.makePlan(plan);
        else
            writeFile(plan, planText);
        if (QTest::currentTestFailed())
            return;
        // The same content as the site the plan was made for, so the two differ by path alone and
        // the refusal must rest on that.
        const QString other = site.file("other.toml");
        site.writeSite(other, false);
        // Used for the arguments and the expected message alike, so both name the same files. The
        // site's path is made absolute because that is how the plan holds it.
        const auto filled = [&](QString text) {
            return text.replace("%plan", plan)
                .replace("%site", QFileInfo(site.site()).absoluteFilePath())
                .replace("%other", other);
        };
        QStringList args{"apply"};
        for (const QString& a : arguments)
            args << filled(a);
        // Taken after the dry run and before the refused one, so whatever the record holds by then
        // is not blamed on the refusal.
        const QByteArray record = readFile(site.file("site.jsonl"));

        const CliRun run = runCli(args);
        QVERIFY2(run.exitCode == 2, qPrintable(report(run)));
        QVERIFY2(run.err.contains(filled(said).toUtf8()), qPrintable(report(run)));
        for (const auto& sim : site.readers())
            QVERIFY(sim->receivedBytes().empty());
        QCOMPARE(readFile(site.file("site.jsonl")), record);
    }
};

QTEST_GUILESS_MAIN(CliApplyPlanTest)
#include "apply_plan_test.moc"
