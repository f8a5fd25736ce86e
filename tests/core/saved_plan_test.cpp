// Saved plans: a plan reads back as it was written (every kind of setting value, texts
// beyond ASCII included); a file that is not a plan this tool can carry out is refused
// whole, named by the member at fault; a door's site entry digest follows every part of
// the entry that changes what the door is brought to, and nothing else.
#include "core/saved_plan.h"
#include "core/site_entry.h"

#include <QtTest>

using namespace vantrel;
using nlohmann::ordered_json;

// QTest::addColumn and QFETCH find a column's type through Qt's metatypes, so the enum is declared
// as one before refusedFiles_data makes a column of it.
Q_DECLARE_METATYPE(PlanFault::Kind)

namespace {

// Digests of the shape a plan is read with: 64 hex digits in lower case. There are two, so that an
// edit can put a different yet well-formed digest in place of the first.
const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');

// The good plan that the tests start from. Its first door has each optional part (settings, store,
// firmware) and its second has none, so one round trip covers both. The rows of refusedFiles_data
// point into it by index, so the order of doors, settings and batches is part of what they expect.
SavedPlan twoDoorPlan()
{
    SavedPlan plan;
    plan.sitePath = "/srv/site/site.toml";
    plan.siteSha256 = kDigestA;
    plan.madeAt = "2027-01-03T20:00:00.000Z";
    plan.madeBy = {"0123456789abcdef", "alice", "desk-7", "0.2"};
    PlannedDoor lobby;
    lobby.name = "lobby-01";
    lobby.port = "rfc2217://gw-east:7004";
    lobby.group = "lobby";
    lobby.siteEntrySha256 = kDigestA;
    lobby.heldSettingsSha256 = kDigestB;
    lobby.heldVersion = "1.06";
    // A text, a number and a text, in this order: rows below turn entry 0 into a number, entry 1
    // into a text, and replace entry 2 with a second ZWGD.
    lobby.set = {{"ZFMM", "M:%08X"}, {"ZWGD", 34}, {"ZDIR", "1"}};
    lobby.store = true;
    lobby.firmware = PlannedFirmware{"1.07", kDigestB};
    // A copy keeps the lobby's port, group and digests. Two doors of a plan may therefore share a
    // port when it is read; their names may not be the same.
    PlannedDoor gate = lobby;
    gate.name = "gate";
    gate.set.clear();
    gate.store = false;
    gate.firmware.reset();
    plan.doors = {lobby, gate};
    // Each door stands in exactly one batch. The last rows of refusedFiles_data break this in
    // three ways: an unknown name, a name given twice and a door left out.
    plan.batches = {{"lobby-01"}, {"gate"}};
    return plan;
}

// The good plan as JSON, made from the writer's own text, so that the pointers in the rows follow
// the members that PlanText really writes.
ordered_json twoDoorPlanJson()
{
    return ordered_json::parse(PlanText(twoDoorPlan()));
}

} // namespace

// Qt runs each private slot as a test, and one with a "_data" partner once for each row of it. The
// tests write twoDoorPlan and read it back, carry planned settings over to a reader's, spoil the
// plan in one place per row, and last compare the text a site entry's digest is taken of. No test
// leaves state for another.
class SavedPlanTest : public QObject
{
    Q_OBJECT
private slots:
    void planReadsBackAsWritten()
    {
        SavedPlan plan = twoDoorPlan();
        // A code-page byte beyond ASCII travels as UTF-8 and comes back as the same byte.
        ReaderSettings wanted;
        // Taken as they are, these two bytes are not UTF-8, since 0xC0 begins no valid sequence
        // there. JSON text is UTF-8, so the value has to be converted both when written and when
        // read.
        wanted.noCard = "\xC0\xE1";
        plan.doors[1].set = PlannedDoorOf(wanted, {"ZNOC"}, true, std::nullopt).set;
        const auto read = ReadPlan(PlanText(plan));
        // Checked before std::get, which throws when the variant holds the other type.
        QVERIFY(std::holds_alternative<SavedPlan>(read));
        QVERIFY(std::get<SavedPlan>(read) == plan);
        // Goes one step beyond the comparison of plans: the value read is set on default settings
        // and must arrive as the original two bytes.
        QCOMPARE(WithPlannedSettings(ReaderSettings{}, plan.doors[1].set)->noCard, wanted.noCard);
    }

    // What a dry run plans from the settings it wants, set on what the reader held, gives
    // those settings: the keys planned and no other.
    void plannedValuesSetExactlyTheirKeys()
    {
        ReaderSettings held;
        ReaderSettings wanted = held;
        wanted.table.formats[2] = "M:%08X";
        wanted.wiegandBits = 37;
        wanted.byteOrder = "76543210";
        wanted.compatibility = true;
        wanted.noCard = "NONE"; // differs, and is not planned: stays as held
        // In the order in which DifferingSettings reports them, since the last comparison below is
        // of whole vectors, order included.
        const std::vector<std::string> keys{"ZFMM", "ZWGD", "ZDIR", "ZBOR"};
        const PlannedDoor door = PlannedDoorOf(wanted, keys, true, std::nullopt);
        const auto set = WithPlannedSettings(held, door.set);
        QVERIFY(set.has_value());
        // The two comparisons work together. Against what was wanted, only the unplanned ZNOC is
        // still open; against what was held, exactly the four planned keys have moved.
        QCOMPARE(DifferingSettings(*set, wanted), std::vector<std::string>{"ZNOC"});
        QCOMPARE(DifferingSettings(*set, held), keys);
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("text");  // the whole file, when given
        QTest::addColumn<QString>("pointer");  // else: the good plan with this member...
        QTest::addColumn<QByteArray>("value"); // ...set to this JSON (removed when empty)
        QTest::addColumn<PlanFault::Kind>("kind");
        QTest::addColumn<QString>("member");
        using K = PlanFault::Kind;
        // For rows that give the whole file. The empty pointer tells refusedFiles to take the text
        // as it stands, which also lets the empty file be a row.
        const auto file = [](const char* row, const QByteArray& text, K kind, const char* at = "") {
            QTest::newRow(row) << text << QString() << QByteArray() << kind << QString(at);
        };
        // For rows that change one member of the good plan. The pointer is in JSON's form and the
        // expected member in the reader's: "/doors/0/held" is reported as "doors[0].held".
        const auto member = [](const char* row, const char* pointer, const QByteArray& value,
                               K kind, const char* at) {
            QTest::newRow(row) << QByteArray() << QString(pointer) << value << kind << QString(at);
        };
        file("empty", "", K::NotJson);
        file("cut short", "{\"format\": \"vantrel-apply-plan\", \"version\": 1,", K::NotJson);
        file("an array", "[]", K::NotAPlan);
        // Valid JSON with a version of 1, but without "format". That makes it no plan at all, not
        // a plan with a member missing.
        file("a record line", R"({"time":"T","command":"apply","door":"a","ok":true,"version":1})",
             K::NotAPlan, "format");
        member("another tool's format", "/format", R"("terraform-plan")", K::NotAPlan, "format");
        member("a later version", "/version", "2", K::NewerVersion, "version");
        member("a version as text", "/version", R"("1")", K::WrongType, "version");
        // Only a number above the known version counts as newer; 0 is reported as a wrong type.
        member("a version of 0", "/version", "0", K::WrongType, "version");
        member("no site", "/site", "", K::MissingMember, "site");
        member("a member of no plan", "/notes", R"("x")", K::UnknownMember, "notes");
        member("no doors", "/doors", "[]", K::EmptyText, "doors");
        member("a door not an object", "/doors/1", "7", K::WrongType, "doors[1]");
        member("a door without its reading", "/doors/0/held", "", K::MissingMember,
               "doors[0].held");
        member("a short digest", "/doors/0/site_entry_sha256", R"("abc")", K::NotDigest,
               "doors[0].site_entry_sha256");
        member("a digest in capitals", "/doors/1/held/settings_sha256",
               ('"' + QByteArray(64, 'A') + '"'), K::NotDigest, "doors[1].held.settings_sha256");
        member("an empty door name", "/doors/0/door", R"("")", K::EmptyText, "doors[0].door");
        member("a group as a door", "/doors/0/door", R"("@all")", K::NotDoorName, "doors[0].door");
        member("a pattern as a door", "/doors/1/door", R"("lobby-*")", K::NotDoorName,
               "doors[1].door");
        member("store as text", "/doors/0/store", R"("yes")", K::WrongType, "doors[0].store");
        member("firmware as text", "/doors/0/firmware", R"("1.07")", K::WrongType,
               "doors[0].firmware");
        member("the store command as a setting", "/doors/0/set/0/key", R"("ZSAV")", K::NotSetting,
               "doors[0].set[0].key");
        member("a format as a number", "/doors/0/set/0/value", "5", K::BadValue,
               "doors[0].set[0].value");
        member("a Wiegand type as text", "/doors/0/set/1/value", R"("34")", K::BadValue,
               "doors[0].set[1].value");
        // The second ZWGD is the one at fault, and the entry as a whole is named, not its key.
        member("one setting twice", "/doors/0/set/2", R"({"key":"ZWGD","value":26})",
               K::SettingTwice, "doors[0].set[2]");
        member("one door twice", "/doors/1/door", R"("lobby-01")", K::DoorTwice, "doors[1]");
        // This edit also leaves "gate" in no batch, as does the next row's. The one fault reported
        // is the name that is wrong, ahead of the door that is left out.
        member("a batch naming no door of the plan", "/batches/1/0", R"("lobby-02")",
               K::BatchUnknown, "batches[1][0]");
        member("a door in two batches", "/batches/1/0", R"("lobby-01")", K::BatchTwice,
               "batches[1][0]");
        // No single entry is at fault when a door is in no batch, so the list itself is named.
        member("a door in no batch", "/batches/1", "", K::BatchMissing, "batches");
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(PlanFault::Kind, kind);
        QFETCH(QString, member);
        std::string bytes = text.toStdString();
        if (!pointer.isEmpty()) {
            // Built anew for each row, so that no edit reaches the next one.
            ordered_json plan = twoDoorPlanJson();
            const ordered_json::json_pointer at(pointer.toStdString());
            // An array erases by position and an object by key, so the kind of parent decides. For
            // "/batches/1" the parent is an array and its second entry goes; for "/doors/0/held"
            // the parent is an object and "held" is looked up. An assignment through a pointer
            // also adds a member that is not there, as "/notes" needs.
            if (value.isEmpty())
                plan[at.parent_pointer()].erase(plan[at.parent_pointer()].is_array()
                                                    ? plan[at.parent_pointer()].begin() +
                                                          std::stoi(at.back())
                                                    : plan[at.parent_pointer()].find(at.back()));
            else
                plan[at] = ordered_json::parse(value.toStdString());
            bytes = plan.dump();
        }
        const auto read = ReadPlan(bytes);
        QVERIFY(std::holds_alternative<PlanFault>(read));
        const PlanFault& fault = std::get<PlanFault>(read);
        QCOMPARE(fault.kind, kind);
        QCOMPARE(QString::fromStdString(fault.member), member);
        // The fault also carries the version found, here the 2 that the row wrote.
        if (kind == PlanFault::Kind::NewerVersion)
            QCOMPARE(fault.version, 2);
    }

    // The text the digest is taken of (the digest function here returns it as it is).
    void siteEntryFollowsWhatTheDoorIsBroughtTo_data()
    {
        // Names the branch of the test that makes the change. A name without a branch changes
        // nothing, so a row that expects a change would then fail.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("changes");
        QTest::newRow("the door's port") << "port" << true;
        QTest::newRow("the door's group") << "group" << true;
        QTest::newRow("a setting of the group") << "setting" << true;
        QTest::newRow("a setting of the door's own") << "own setting" << true;
        QTest::newRow("the group's settings file") << "settings file" << true;
        QTest::newRow("the firmware's version") << "firmware version" << true;
        QTest::newRow("the ROM") << "rom" << true;
        QTest::newRow("no firmware any more") << "no firmware" << true;
        QTest::newRow("where the door is written") << "place" << false;
        // The digest takes the port as the site writes it. A server that moves to another address
        // leaves it alone, although the port resolves differently.
        QTest::newRow("the server's host the port names") << "resolved" << false;
    }
    void siteEntryFollowsWhatTheDoorIsBroughtTo()
    {
        QFETCH(QString, edit);
        QFETCH(bool, changes);
        SiteDoor door;
        door.name = "lobby-01";
        door.port = "rfc2217://gw-east:7004";
        door.group = "lobby";
        door.resolvedPort = "rfc2217://10.0.4.17:7004";
        SiteGroup group;
        group.name = "lobby";
        group.settings.wiegandBits = 34;
        group.settingsSha256 = kDigestA;
        group.firmware = SiteFirmware{"/srv/rom/1.07.rom", "1.07", "bytes", kDigestB};
        // Returning the bytes themselves makes the comparison one of the digested texts, with no
        // hash between.
        const auto text = [](std::string_view bytes) { return std::string(bytes); };
        // Taken before the edit; the same door and group are then changed in place and digested
        // again.
        const std::string before = SiteEntrySha256(door, group, text);
        if (edit == "port")
            door.port = "rfc2217://gw-east:7005";
        else if (edit == "group")
            group.name = "lobby-b";
        else if (edit == "setting")
            group.settings.formats[2] = "%08X";
        else if (edit == "own setting")
            door.settings.wiegandBits = 37;
        else if (edit == "settings file")
            group.settingsSha256 = kDigestB;
        else if (edit == "firmware version")
            group.firmware->version = "1.08";
        else if (edit == "rom")
            group.firmware->imageSha256 = kDigestA;
        else if (edit == "no firmware")
            group.firmware.reset();
        else if (edit == "place")
            door.where = SourcePlace(40, 1, "wings/east.toml");
        else if (edit == "resolved")
            door.resolvedPort = "rfc2217://10.0.4.18:7004";
        QCOMPARE(SiteEntrySha256(door, group, text) != before, changes);
    }
};

QTEST_GUILESS_MAIN(SavedPlanTest)
#include "saved_plan_test.moc"
