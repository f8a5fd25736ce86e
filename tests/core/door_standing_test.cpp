// A door is judged against the site as it was when it was last read: the digests its latest
// read recorded against the site as loaded now, and a latest command that could not read
// the reader is "not reached" beside what the read before it found.
#include "core/door_standing.h"
#include "core/record_reading.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace vantrel;

Q_DECLARE_METATYPE(DoorJudgement)

namespace {

const std::string kSite(64, 'a');
const std::string kSettings(64, 'b');
const std::string kEdited(64, 'e');

Site siteOfOneDoor()
{
    Site site;
    site.sha256 = kSite;
    SiteGroup lobby;
    lobby.name = "lobby";
    lobby.settingsSha256 = kSettings;
    site.groups.push_back(lobby);
    site.doors.push_back({"d1", "/dev/ttyUSB0", "lobby", "/dev/ttyUSB0", {}, {}, {}});
    return site;
}

// One line about d1: `read` the reader's finding (nothing when it could not be read),
// judged against a site and settings of these digests.
std::string line(std::optional<bool> read, const std::string& site = kSite,
                 const std::string& settings = kSettings)
{
    RecordLine l;
    l.time = "2026-12-14T10:00:00.000Z";
    l.command = "audit";
    l.door = "d1";
    l.group = "lobby";
    l.ok = read.value_or(false);
    l.matches = read;
    l.identity.siteSha256 = site;
    l.identity.settingsSha256 = settings;
    return RecordJson(l).dump();
}

} // namespace

class DoorStandingTest : public QObject
{
    Q_OBJECT
private slots:
    void judgedAgainstTheSiteAtItsLastRead_data()
    {
        using S = DoorStanding;
        QTest::addColumn<std::vector<std::string>>("lines");
        QTest::addColumn<DoorJudgement>("expected");
        QTest::newRow("no line") << std::vector<std::string>{}
                                 << DoorJudgement{S::NeverReached, {}};
        QTest::newRow("matched this site")
            << std::vector{line(true)} << DoorJudgement{S::Matches, {}};
        QTest::newRow("differed from this site")
            << std::vector{line(false)} << DoorJudgement{S::Differs, {}};
        QTest::newRow("matched a site file since edited")
            << std::vector{line(true, kEdited)} << DoorJudgement{S::SiteChanged, {}};
        QTest::newRow("matched settings since edited")
            << std::vector{line(true, kSite, kEdited)} << DoorJudgement{S::SiteChanged, {}};
        QTest::newRow("differed from settings since edited")
            << std::vector{line(false, kSite, kEdited)} << DoorJudgement{S::SiteChanged, {}};
        QTest::newRow("read by a writer that kept no digest")
            << std::vector{line(true, "", "")} << DoorJudgement{S::SiteNotRecorded, {}};
        QTest::newRow("the latest audit could not open it")
            << std::vector{line(true), line(std::nullopt)}
            << DoorJudgement{S::NotReached, S::Matches};
        QTest::newRow("not reached after a read against an edited site")
            << std::vector{line(true, kEdited), line(std::nullopt)}
            << DoorJudgement{S::NotReached, S::SiteChanged};
        QTest::newRow("never read at all")
            << std::vector{line(std::nullopt)} << DoorJudgement{S::NotReached, {}};
        QTest::newRow("reached again after a failure")
            << std::vector{line(std::nullopt), line(false)} << DoorJudgement{S::Differs, {}};
    }
    void judgedAgainstTheSiteAtItsLastRead()
    {
        QFETCH(std::vector<std::string>, lines);
        QFETCH(DoorJudgement, expected);
        const Site site = siteOfOneDoor();
        RecordReading reading(site);
        for (const std::string& l : lines)
            reading.addLine(l);
        QCOMPARE(JudgeDoor(reading.states().front(), site), expected);
    }
};

QTEST_GUILESS_MAIN(DoorStandingTest)
#include "door_standing_test.moc"
