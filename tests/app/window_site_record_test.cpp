// The window's line in a site's record is the line the record's own line maker makes for
// the job's outcome, stamped with the window's run and the site's digests and with the
// command line's setting names: one record, whichever front end wrote to it.
#include "app/window_site_record.h"
#include "core/site_record.h"
#include "jobs/record_line.h"
#include "texts/settings_texts.h"

#include "common/initial_settings.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vantrel::ReaderSettings;
using vantrel::RecordIdentityOf;
using vantrel::RecordLine;
using vantrel::RunIdentity;
using vantrel::Site;
using vantrel::SiteDoor;
using vantrel::SiteGroup;
using vantrel::app::WindowJob;
using vantrel::app::WindowSiteRecord;
using vantrel::jobs::JobFailure;
using vantrel::jobs::JobStep;
using vantrel::jobs::ReaderJobOutcome;
using vantrel::jobs::Stored;

// Each row pairs a command with a job outcome. The test has the window's writer append that
// outcome to a record file in a temporary directory, then builds the expected line from the same
// outcome, door, run and site and compares the two as text. The site from siteWithRecord feeds
// both sides: the writer takes its record path from it, and the expected line its digests and
// settings. The types declared here are the ones the rows carry through QTest's columns.
Q_DECLARE_METATYPE(ReaderJobOutcome)
Q_DECLARE_METATYPE(WindowJob)

namespace {

// The two digests are filler of the right length, in different letters, so a line carrying the
// group's digest where the site's belongs fails the check on siteSha256.
std::shared_ptr<const Site> siteWithRecord(const QString& record)
{
    Site site;
    site.name = "hq";
    site.record = record.toStdString();
    site.sha256 = std::string(64, 'a');
    SiteGroup lobby;
    lobby.name = "lobby";
    lobby.settings.wiegandBits = 34;
    lobby.settingsSha256 = std::string(64, 'b');
    site.groups.push_back(lobby);
    SiteDoor east;
    east.name = "lobby-east";
    east.port = "rfc2217://east:7001";
    east.group = "lobby";
    // It differs from the port as written above, so the last check of the test can tell which of
    // the two went into the line.
    east.resolvedPort = "rfc2217://10.0.4.17:7001";
    site.doors.push_back(east);
    return std::make_shared<const Site>(std::move(site));
}

} // namespace

class WindowSiteRecordTest : public QObject
{
    Q_OBJECT
private slots:
    void lineIsTheRecordsOwn_data()
    {
        QTest::addColumn<WindowJob>("command");
        QTest::addColumn<ReaderJobOutcome>("outcome");
        ReaderSettings written = vantrel::testing::initialSettings();
        written.wiegandBits = 26;
        ReaderJobOutcome stored;
        stored.wanted = written;
        stored.setCommands = {{"ZWIE", true}, {"ZNOC", true}};
        stored.stored = Stored::Acknowledged;
        QTest::newRow("write stored") << WindowJob::Write << stored;
        // The copy keeps the wanted settings of the stored job; only the second acknowledgement,
        // the store and the failure differ.
        ReaderJobOutcome cut = stored;
        cut.setCommands = {{"ZWIE", true}, {"ZNOC", false}};
        cut.stored = Stored::CutBefore;
        cut.failure.kind = JobFailure::Kind::NotAcknowledged;
        cut.failure.step = JobStep::Write;
        cut.failure.key = "ZNOC";
        cut.failure.timeout = std::chrono::milliseconds(1000);
        QTest::newRow("write cut at ZNOC") << WindowJob::Write << cut;
        ReaderJobOutcome read;
        read.read = written;
        QTest::newRow("read") << WindowJob::Read << read;
        ReaderJobOutcome unanswered;
        unanswered.failure.kind = JobFailure::Kind::NotAnswered;
        unanswered.failure.step = JobStep::Read;
        QTest::newRow("read not answered") << WindowJob::Read << unanswered;
    }
    void lineIsTheRecordsOwn()
    {
        QFETCH(WindowJob, command);
        QFETCH(ReaderJobOutcome, outcome);
        QTemporaryDir dir;
        const auto site = siteWithRecord(dir.filePath("record.jsonl"));
        // The reference points into the site, so the shared pointer has to live as long as the
        // door is used.
        const SiteDoor& door = site->doors.front();
        const RunIdentity run{"0123456789abcdef", "tech", "bench", "1.0"};
        {
            // The block ends the writer's life before the file is opened for reading, and waitFor
            // runs the append to its end first.
            WindowSiteRecord record(site);
            const auto written = QCoro::waitFor(record.appendDoorLine(command, outcome, door, run));
            QVERIFY2(written.ok(), written.error.message().c_str());
        }
        QFile file(dir.filePath("record.jsonl"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const auto parsed = vantrel::ParseRecordLine(text.toStdString());
        QVERIFY(parsed);

        RecordLine expected = vantrel::jobs::RecordLineOf(
            outcome,
            vantrel::app::windowRecordSubject(command, outcome, door,
                                              RecordIdentityOf(run, *site, door.group)),
            *site->group("lobby"));
        // The moment of the append cannot be known beforehand, so it is taken from the line read;
        // the comparison then rests on the other fields.
        expected.time = parsed->time;
        QCOMPARE(text.toStdString(),
                 vantrel::jobs::RecordText(expected, vantrel::texts::settingName));
        // These checks use literals, the site and the door directly: a mistake in
        // windowRecordSubject would be in both texts compared above and go unseen there.
        QCOMPARE(parsed->command, command == WindowJob::Read ? "read (window)" : "write (window)");
        QCOMPARE(parsed->identity.siteSha256, site->sha256);
        QCOMPARE(parsed->port, door.resolvedPort);
    }
};

QTEST_GUILESS_MAIN(WindowSiteRecordTest)
#include "window_site_record_test.moc"
