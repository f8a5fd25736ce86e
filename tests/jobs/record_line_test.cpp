// The site's record line of a door's job, from its outcome alone: `changes` are the set
// commands the reader acknowledged, `differences` and `matches` judge the reader's last
// read (the read-back when there is one) against its group, firmware version first, and
// `version_after` is told only by a read after a firmware. Every entry names its setting.
#include "jobs/record_line.h"

#include <QtTest>

using nlohmann::ordered_json;
using vantrel::ParseRecordLine;
using vantrel::ReaderSettings;
using vantrel::RecordPhase;
using vantrel::RomImage;
using vantrel::SiteDoor;
using vantrel::SiteFirmware;
using vantrel::SiteGroup;
using vantrel::jobs::JobFailure;
using vantrel::jobs::JobStep;
using vantrel::jobs::ReaderJobOutcome;
using vantrel::jobs::RecordSubject;
using vantrel::jobs::Stored;

// Registers the outcome as a Qt meta type, so that a data column can hold one by value and a test
// can fetch it back. The macro belongs at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(ReaderJobOutcome)

namespace {

// Only the width and the version are filled in; everything else keeps its default and appears in
// no expected difference. The default version is the one lobby() asks for, so a row gets a ZVER
// difference only by passing another version.
ReaderSettings holding(int wiegandBits, const std::string& version = "VR7 1.07")
{
    ReaderSettings s;
    s.wiegandBits = wiegandBits;
    s.version = version;
    return s;
}

// Wiegand 34 and firmware "VR7 1.07".
SiteGroup lobby()
{
    // The group asks for two things, the width and the firmware version. A reader that holds 34
    // and "VR7 1.07" therefore matches it, whatever else it reports.
    SiteGroup group;
    group.name = "lobby";
    group.settings.wiegandBits = 34;
    group.firmware = SiteFirmware{"/site/VR7.ROM", "VR7 1.07", {}, {}};
    return group;
}

// Read, Wiegand 34 written and acknowledged: the rest is the row's.
ReaderJobOutcome wroteWiegand(Stored stored)
{
    // Neither a read-back nor a failure is set here. A row that adds no read-back is judged by
    // this first read, which still holds 26, even when the set command was acknowledged.
    ReaderJobOutcome o;
    o.read = holding(26);
    o.wanted = holding(34);
    o.setCommands = {{"ZWGD", true}};
    o.stored = stored;
    return o;
}

// RecordText calls this to turn a command key into the setting's name. A key it does not know
// comes back unchanged, so an unexpected entry shows up in the compared text under its own key.
std::string nameOf(std::string_view key)
{
    return key == "ZWGD" ? "Wiegand type" : key == "ZVER" ? "firmware version" : std::string(key);
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and "_data" added. Since this
// Q_OBJECT class is declared in a .cpp file, its generated moc source has to be included at the
// end.
class RecordLineTest : public QObject
{
    Q_OBJECT
private slots:
    void lineOfAnOutcome_data()
    {
        // A row is one outcome and the exact text it must give. The text is compared whole, so the
        // order of the members counts as much as their values.
        QTest::addColumn<ReaderJobOutcome>("outcome");
        QTest::addColumn<QByteArray>("expected"); // the members from "matches" on

        // Nothing was written, so "stored" is null rather than "no", and a single read is enough
        // to give a verdict.
        ReaderJobOutcome matching;
        matching.read = holding(34);
        QTest::newRow("already matching")
            << matching
            << QByteArray(
                   R"({"matches":true,"stored":null,"version_before":"VR7 1.07","version_after":null,)"
                   R"("changes":[],"differences":[]})");

        // Without any read there is nothing to judge: "matches" is null, not false, and no
        // difference is listed although the group does ask for settings.
        ReaderJobOutcome unread;
        unread.failure.kind = JobFailure::Kind::NotAnswered;
        QTest::newRow("not read") << unread
                                  << QByteArray(
                                         R"({"matches":null,"stored":null,"version_before":null,)"
                                         R"("version_after":null,"changes":[],)"
                                         R"("differences":[]})");

        // The change takes its "before" from the first read (26) and its "after" from the wanted
        // settings (34), while the verdict comes from the read-back: 34 against the group's 34
        // gives true.
        ReaderJobOutcome verified = wroteWiegand(Stored::Acknowledged);
        verified.readBack = holding(34);
        QTest::newRow("written and verified")
            << verified
            << QByteArray(
                   R"({"matches":true,"stored":"yes","version_before":"VR7 1.07","version_after":null,)"
                   R"("changes":[{"key":"ZWGD","setting":"Wiegand type","before":26,)"
                   R"("after":34}],"differences":[]})");

        // The read-back, not the first read, says what the reader holds.
        ReaderJobOutcome ignored = wroteWiegand(Stored::Acknowledged);
        // 37 is neither the old value nor the wanted one, so "held":37 can only have come from the
        // read-back. The acknowledged change is still told as 26 to 34.
        ignored.readBack = holding(37);
        ignored.failure.kind = JobFailure::Kind::ReadBackDiffers;
        QTest::newRow("verify found another value")
            << ignored
            << QByteArray(
                   R"({"matches":false,"stored":"yes","version_before":"VR7 1.07","version_after":null,)"
                   R"("changes":[{"key":"ZWGD","setting":"Wiegand type","before":26,)"
                   R"("after":34}],"differences":[{"key":"ZWGD","setting":"Wiegand type",)"
                   R"("held":37,"wanted":34}]})");

        // Cut after ZSAV: what was acknowledged is a change, stored or not.
        ReaderJobOutcome cut = wroteWiegand(Stored::Unknown);
        // No read-back follows the cut, so the same line tells a change to 34 and a difference
        // that still holds 26: one is what was acknowledged, the other what was last read.
        cut.failure.kind = JobFailure::Kind::NotAcknowledged;
        cut.failure.step = JobStep::Store;
        QTest::newRow("cut after ZSAV")
            << cut
            << QByteArray(
                   R"({"matches":false,"stored":"unknown","version_before":"VR7 1.07","version_after":null,)"
                   R"("changes":[{"key":"ZWGD","setting":"Wiegand type","before":26,)"
                   R"("after":34}],"differences":[{"key":"ZWGD","setting":"Wiegand type",)"
                   R"("held":26,"wanted":34}]})");

        // Cut after the set commands, before ZSAV: written, and not stored.
        ReaderJobOutcome unstored = wroteWiegand(Stored::CutBefore);
        // Changes and differences are the same as in the row above; only "stored" moves, from
        // "unknown" to "no", because the job ended before the store command instead of after it.
        unstored.failure.kind = JobFailure::Kind::Stopped;
        unstored.failure.step = JobStep::Store;
        QTest::newRow("cut before ZSAV")
            << unstored
            << QByteArray(R"({"matches":false,"stored":"no","version_before":"VR7 1.07",)"
                          R"("version_after":null,"changes":[{"key":"ZWGD",)"
                          R"("setting":"Wiegand type","before":26,"after":34}],)"
                          R"("differences":[{"key":"ZWGD","setting":"Wiegand type",)"
                          R"("held":26,"wanted":34}]})");

        ReaderJobOutcome unacknowledged = wroteWiegand(Stored::CutBefore);
        // Replaces the helper's acknowledged entry. With false the command is left out of
        // "changes", while the difference of 26 against 34 remains.
        unacknowledged.setCommands = {{"ZWGD", false}};
        unacknowledged.failure.kind = JobFailure::Kind::NotAcknowledged;
        unacknowledged.failure.step = JobStep::Write;
        QTest::newRow("set command not acknowledged")
            << unacknowledged
            << QByteArray(
                   R"({"matches":false,"stored":"no","version_before":"VR7 1.07","version_after":null,)"
                   R"("changes":[],"differences":[{"key":"ZWGD","setting":"Wiegand type",)"
                   R"("held":26,"wanted":34}]})");

        ReaderJobOutcome flashed;
        // This outcome has three reads: the one before the firmware gives "version_before", the
        // one after it gives "version_after", and the read-back gives the verdict. The two later
        // ones use holding()'s default version, "VR7 1.07".
        flashed.read = holding(26, "VR7 1.06");
        flashed.firmware.begun = flashed.firmware.loaded = true;
        flashed.readAfterFirmware = holding(26);
        flashed.wanted = holding(34);
        flashed.setCommands = {{"ZWGD", true}};
        flashed.stored = Stored::Acknowledged;
        flashed.readBack = holding(34);
        QTest::newRow("firmware, then written")
            << flashed
            << QByteArray(R"({"matches":true,"stored":"yes","version_before":"VR7 1.06",)"
                          R"("version_after":"VR7 1.07","changes":[{"key":"ZWGD",)"
                          R"("setting":"Wiegand type","before":26,"after":34}],)"
                          R"("differences":[]})");

        // The version the new firmware reports is among the differences.
        ReaderJobOutcome otherVersion;
        // The width already equals the group's 34, so the version is the one thing that can
        // differ. No settings were written, hence "stored" is null and "changes" is empty.
        otherVersion.read = holding(34, "VR7 1.06");
        otherVersion.firmware.begun = otherVersion.firmware.loaded = true;
        otherVersion.readAfterFirmware = holding(34, "VR7 1.08");
        otherVersion.failure.kind = JobFailure::Kind::OtherVersion;
        QTest::newRow("firmware reports another version")
            << otherVersion
            << QByteArray(R"({"matches":false,"stored":null,"version_before":"VR7 1.06",)"
                          R"("version_after":"VR7 1.08","changes":[],"differences":[{)"
                          R"("key":"ZVER","setting":"firmware version","held":"VR7 1.08",)"
                          R"("wanted":"VR7 1.07"}]})");

        ReaderJobOutcome notLoaded;
        notLoaded.read = holding(34, "VR7 1.06");
        // Begun but not loaded, and with no read after it: "version_after" stays null, and the
        // version is judged by the first read, "VR7 1.06" against the wanted "VR7 1.07".
        notLoaded.firmware.begun = true;
        notLoaded.failure.kind = JobFailure::Kind::BlockNotAcknowledged;
        QTest::newRow("firmware not loaded")
            << notLoaded
            << QByteArray(
                   R"({"matches":false,"stored":null,"version_before":"VR7 1.06","version_after":null,)"
                   R"("changes":[],"differences":[{"key":"ZVER",)"
                   R"("setting":"firmware version","held":"VR7 1.06",)"
                   R"("wanted":"VR7 1.07"}]})");
    }
    void lineOfAnOutcome()
    {
        QFETCH(ReaderJobOutcome, outcome);
        QFETCH(QByteArray, expected);
        // The door has no settings of its own here, so its group's alone are the measure.
        SiteDoor door;
        door.name = "lobby-1";
        door.group = "lobby";
        // The subject keeps a pointer to the door, so the door has to outlive it.
        const RecordSubject subject{"apply", &door, "tcp://10.0.4.17:7001", true, "a result", {}};
        // RecordLineOf needs no namespace in front of it: it is found through the types of its
        // arguments.
        const std::string text =
            vantrel::jobs::RecordText(RecordLineOf(outcome, subject, lobby()), nameOf);
        // The parser below skips trailing white space, so the newline that ends a record has to be
        // checked on the raw text.
        QVERIFY(text.ends_with("}\n"));
        // ordered_json keeps the members in the order they were written. Plain json would sort
        // them by key, and the comparison of the dumped text would no longer show the line's own
        // order.
        ordered_json line = ordered_json::parse(text);
        // The time differs from run to run, so it is checked for its form only and then erased
        // with the other leading members.
        QVERIFY(QDateTime::fromString(QString::fromStdString(line["time"].get<std::string>()),
                                      Qt::ISODateWithMs)
                    .isValid());
        QCOMPARE(line["door"], "lobby-1");
        QCOMPARE(line["group"], "lobby");
        QCOMPARE(line["port"], "tcp://10.0.4.17:7001");
        QCOMPARE(line["phase"], "outcome");
        for (const char* member :
             {"time", "command", "phase", "door", "port", "group", "ok", "result"})
            line.erase(member);
        // Who wrote the line is the subject's, told by the front end: none given here.
        for (const char* member :
             {"run", "user", "host", "version", "site_sha256", "settings_sha256", "rom_sha256"}) {
            QVERIFY(line[member].is_null());
            line.erase(member);
        }
        // Whatever is left must equal the row to the byte. An extra member would fail here too, so
        // a door without settings of its own must have no "door_settings" in its line.
        QCOMPARE(QByteArray::fromStdString(line.dump()), expected);
    }

    // A door with a setting of its own (Wiegand 37 over its group's 34) is judged against
    // it, and its line carries its own settings after its group, as a settings object.
    void doorsOwnSettingsInTheLine_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QByteArray>("differences");
        // The two rows mirror each other: 37 matches though the group says 34, and 34 is a
        // difference though it is just what the group says.
        QTest::newRow("holding the door's own") << 37 << true << QByteArray("[]");
        QTest::newRow("holding the group's")
            << 34 << false
            << QByteArray(R"([{"key":"ZWGD","setting":"Wiegand type","held":34,"wanted":37}])");
    }
    void doorsOwnSettingsInTheLine()
    {
        QFETCH(int, held);
        QFETCH(bool, matches);
        QFETCH(QByteArray, differences);
        SiteDoor door;
        door.name = "lobby-1";
        door.group = "lobby";
        door.settings.wiegandBits = 37;
        ReaderJobOutcome outcome;
        outcome.read = holding(held);
        // The row's verdict is passed in as the subject's ok; the line's "matches" is compared on
        // its own below.
        const RecordSubject subject{"audit", &door, "tcp://10.0.4.17:7001", matches, "", {}};
        const std::string text =
            vantrel::jobs::RecordText(RecordLineOf(outcome, subject, lobby()), nameOf);
        const ordered_json line = ordered_json::parse(text);
        QCOMPARE(line["matches"], matches);
        QCOMPARE(QByteArray::fromStdString(line["differences"].dump()), differences);
        // Stepping on from "group" gives the next member as written, which checks the place of
        // "door_settings" and not just its presence.
        auto member = line.find("group");
        QCOMPARE((++member).key(), std::string("door_settings"));
        QCOMPARE(member->dump(), std::string(R"({"wiegand":37})"));
        // ParseRecordLine is given the line without its closing newline, so the last character is
        // cut off.
        const auto parsed = ParseRecordLine(text.substr(0, text.size() - 1));
        QVERIFY(parsed);
        QCOMPARE(parsed->doorSettings, ordered_json::parse(R"({"wiegand":37})"));

        // The intent holds the settings held, those to be set, the keys to be sent, the ROM (null
        // when no firmware goes out) and its version. Its line must carry the door's own settings
        // just as the outcome's does.
        const vantrel::jobs::ChangeIntent intent{holding(34), holding(37), {"ZWGD"}, nullptr, ""};
        const ordered_json intentLine = ordered_json::parse(
            vantrel::jobs::RecordText(vantrel::jobs::IntentLineOf(intent, subject), nameOf));
        QCOMPARE(intentLine["door_settings"].dump(), std::string(R"({"wiegand":37})"));
    }

    // The intent names what is about to be sent, before anything is: its settings with the
    // values held and to be set, and the firmware's version (its ROM's digest is the
    // identity's), never a result.
    void lineOfAnIntent_data()
    {
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<QByteArray>("expected"); // the members from "changes" on
        // "changes" is empty because nothing has been acknowledged yet; the same kind of entry
        // stands under "sending" instead.
        QTest::newRow("settings") << false
                                  << QByteArray(R"({"changes":[],"sending":[{"key":"ZWGD",)"
                                                R"("setting":"Wiegand type","before":26,)"
                                                R"("after":34}],"firmware_version":null})");
        QTest::newRow("firmware and settings")
            << true
            << QByteArray(R"({"changes":[],"sending":[{"key":"ZWGD","setting":"Wiegand type",)"
                          R"("before":26,"after":34}],"firmware_version":"VR7 1.07"})");
    }
    void lineOfAnIntent()
    {
        QFETCH(bool, firmware);
        QFETCH(QByteArray, expected);
        SiteDoor door;
        door.name = "lobby-1";
        door.group = "lobby";
        const RomImage rom;
        // Both rows pass the version text, and only the ROM pointer differs. The null
        // "firmware_version" of the first row therefore follows from the null pointer, not from an
        // empty text.
        const vantrel::jobs::ChangeIntent intent{
            holding(26), holding(34), {"ZWGD"}, firmware ? &rom : nullptr, "VR7 1.07"};
        // The port, ok and the result keep their defaults; the line is expected to say ok false.
        RecordSubject subject;
        subject.command = "apply";
        subject.door = &door;
        const std::string text =
            vantrel::jobs::RecordText(vantrel::jobs::IntentLineOf(intent, subject), nameOf);
        ordered_json line = ordered_json::parse(text);
        QCOMPARE(line["phase"], "intent");
        QCOMPARE(line["door"], "lobby-1");
        QCOMPARE(line["ok"], false);
        QCOMPARE(line["matches"], nullptr);
        // An outcome that wrote nothing has "stored" as null; an intent has no such member at all.
        QVERIFY(!line.contains("stored"));
        QCOMPARE(ParseRecordLine(text.substr(0, text.size() - 1))->phase, RecordPhase::Intent);
        // Drops the leading members however many there are. This relies on the written order and
        // on "changes" being in the line, as the loop has no other end.
        while (line.begin().key() != "changes")
            line.erase(line.begin());
        // This member and the identity's come after "changes", where the loop does not reach, so
        // they are erased by name.
        line.erase("differences");
        for (const char* member :
             {"run", "user", "host", "version", "site_sha256", "settings_sha256", "rom_sha256"})
            line.erase(member);
        QCOMPARE(QByteArray::fromStdString(line.dump()), expected);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(RecordLineTest)
#include "record_line_test.moc"
