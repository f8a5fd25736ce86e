// Reader jobs over a real pseudo-terminal, against the simulated reader: the bytes the
// reader receives from a job are those today's synchronous conversation sends, a stop
// ends a wait in progress at once, and several readers share one thread's event loop.
#include "jobs/reader_job.h"
#include "link/config_sequences.h"
#include "link/serial_link.h"
#include "link/transport_exchange.h"
#include "reader_sim.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

using vantrel::ReaderSettings;
using vantrel::RomImage;
using vantrel::TransportExchange;
using vantrel::jobs::JobFailure;
using vantrel::jobs::JobStep;
using vantrel::jobs::ReaderJob;
using vantrel::jobs::ReaderJobOutcome;
using vantrel::jobs::Stored;
using vantrel::jobs::WriteChoice;

namespace {

const std::string kNewNoCard = "Gone\\r\\n";

ReaderJob writeAllJob()
{
    ReaderJob job;
    job.writeFor = [](const ReaderSettings& held) {
        ReaderSettings wanted = held;
        wanted.noCard = kNewNoCard;
        return WriteChoice{wanted, std::nullopt};
    };
    job.readBack = true;
    return job;
}

// Two full blocks and a short rest, closed by the count (payload + 4, little-endian).
std::string romPayload()
{
    std::string payload;
    for (int i = 0; i < 2 * 262 + 10; ++i)
        payload += char(i * 7 % 256); // holds 0xC0 and 0xDB, which the framing escapes
    return payload;
}
std::string romFile()
{
    std::string file = romPayload();
    const std::uint32_t count = std::uint32_t(file.size() + 4);
    for (int i = 0; i < 4; ++i)
        file += char((count >> (8 * i)) & 0xFF);
    return file;
}

// A job started on the test's thread; the outcome lands here when it ends.
struct RunningJob
{
    std::optional<ReaderJobOutcome> outcome;
    QElapsedTimer clock;
    qint64 endedAtMs = -1;

    void start(QObject* context, TransportExchange& link, ReaderJob job)
    {
        clock.start();
        QCoro::connect(vantrel::jobs::runReaderJob(link, std::move(job)), context,
                       [this](ReaderJobOutcome o) {
                           endedAtMs = clock.elapsed();
                           outcome = std::move(o);
                       });
    }
};

} // namespace

#define START_SIM(sim)                                                                             \
    do {                                                                                           \
        std::string why_;                                                                          \
        if (!(sim).start(&why_))                                                                   \
            QSKIP(qPrintable(QString::fromStdString("no pseudo-terminal: " + why_)));              \
    } while (false)

class ReaderJobOnPtyTest : public QObject
{
    Q_OBJECT
private slots:
    // The same writing with a read-back, once as today's synchronous conversation and
    // once as a job: the reader receives the same bytes.
    void writeJobSendsTodaysBytes()
    {
        readersim::ReaderSim sim;
        START_SIM(sim);
        const QString port = QString::fromStdString(sim.portPath());
        const auto factory = sim.settings();
        {
            vantrel::SerialLink link;
            QVERIFY(link.openNamedPort(port));
            const auto read = vantrel::ReadConfiguration(link);
            QVERIFY(read.ok);
            ReaderSettings wanted = vantrel::SettingsFromReply(read.reply);
            wanted.noCard = kNewNoCard;
            QCOMPARE(int(vantrel::WriteConfiguration(link, wanted).result), 0);
            QVERIFY(vantrel::ReadConfiguration(link).ok);
            link.close();
        }
        const std::string today = sim.receivedBytes();
        QVERIFY(today.find("ZSAV\r") != std::string::npos);
        sim.setSettings(factory);
        sim.clearRecord();

        TransportExchange link(port);
        RunningJob job;
        job.start(this, link, writeAllJob());
        QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
        const ReaderJobOutcome& outcome = *job.outcome;
        QVERIFY(outcome.ok());
        QCOMPARE(int(outcome.stored), int(Stored::Acknowledged));
        QCOMPARE(outcome.setCommands.size(), std::size_t{14});
        QCOMPARE(outcome.readBack->noCard, kNewNoCard);
        link.close();
        QCOMPARE(QByteArray::fromStdString(sim.receivedBytes()), QByteArray::fromStdString(today));
        QCOMPARE(sim.storedSettings().at("ZNOC"), kNewNoCard);
    }

    // A reader that never acknowledges the no-card text keeps the job waiting its full
    // second there; a stop ends the wait at once, and nothing more is sent.
    void stopEndsTheWaitInProgress()
    {
        readersim::Faults faults;
        faults.silentKeys = {"ZNOC"};
        readersim::ReaderSim sim(faults);
        START_SIM(sim);
        TransportExchange link(QString::fromStdString(sim.portPath()));
        RunningJob job;
        job.start(this, link, writeAllJob());
        const auto znocArrived = [&sim] {
            const auto commands = sim.commands();
            return !commands.empty() && commands.back().rfind("ZNOC", 0) == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(znocArrived(), 30000);
        QVERIFY(!job.outcome);
        const qint64 stoppedAtMs = job.clock.elapsed();
        link.stop();
        QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
        // Well inside the second the acknowledgement would have been awaited.
        QVERIFY2(
            job.endedAtMs - stoppedAtMs < 900,
            qPrintable(
                QStringLiteral("ended %1 ms after the stop").arg(job.endedAtMs - stoppedAtMs)));
        QCOMPARE(int(job.outcome->failure.kind), int(JobFailure::Kind::Stopped));
        QCOMPARE(int(job.outcome->failure.step), int(JobStep::Write));
        QCOMPARE(job.outcome->failure.key, std::string("ZNOC"));
        QCOMPARE(int(job.outcome->stored), int(Stored::CutBefore));
        // Nothing followed the command it stopped at: no further setting, no store.
        QVERIFY(znocArrived());
    }

    // The firmware over the pty: the boot-loader receives the image whole.
    void firmwareJobUploadsTheImage()
    {
        readersim::ReaderSim sim;
        START_SIM(sim);
        const RomImage image{romFile(), vantrel::planRomImage(romFile())};
        QVERIFY(image.ok());
        ReaderJob plan;
        plan.openPause = std::chrono::milliseconds{100};
        plan.readFirst = false;
        plan.readAfterFirmware = false;
        plan.firmwareFor = [&image](const std::optional<ReaderSettings>&) { return &image; };
        int lastProgress = -1;
        plan.blocks = [&lastProgress](int done, int) { lastProgress = done; };
        TransportExchange link(QString::fromStdString(sim.portPath()));
        RunningJob job;
        job.start(this, link, plan);
        QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
        QVERIFY(job.outcome->ok());
        QVERIFY(job.outcome->firmware.loaded);
        QCOMPARE(job.outcome->firmware.blocksAcknowledged, 2);
        // The progress counts the closing short block too, as every front end does.
        QCOMPARE(lastProgress, 3);
        const std::vector<std::uint8_t> received = sim.bootImage();
        // The short rest carries the count's first four bytes with it.
        QCOMPARE(std::string(received.begin(), received.end()), romFile());
        QVERIFY(!link.isOpen());
    }

    // Three readers paced at wire time on one thread: each job suspends while its reader
    // answers, and no wait of one holds up another.
    void readersShareOneThread()
    {
        std::vector<std::unique_ptr<readersim::ReaderSim>> sims;
        std::vector<std::unique_ptr<TransportExchange>> links;
        std::vector<RunningJob> jobs(3);
        for (int i = 0; i < 3; ++i) {
            readersim::Faults faults;
            faults.paceAtWireTime = true; // 960 bytes a second, as on a real line
            sims.push_back(std::make_unique<readersim::ReaderSim>(faults));
            START_SIM(*sims.back());
            links.push_back(std::make_unique<TransportExchange>(
                QString::fromStdString(sims.back()->portPath())));
        }
        for (int i = 0; i < 3; ++i)
            jobs[std::size_t(i)].start(this, *links[std::size_t(i)], writeAllJob());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(jobs.begin(), jobs.end(),
                        [](const RunningJob& j) { return j.outcome.has_value(); }),
            60000);
        for (int i = 0; i < 3; ++i) {
            const RunningJob& job = jobs[std::size_t(i)];
            QVERIFY(job.outcome->ok());
            QCOMPARE(sims[std::size_t(i)]->storedSettings().at("ZNOC"), kNewNoCard);
        }
    }
};

QTEST_GUILESS_MAIN(ReaderJobOnPtyTest)
#include "reader_job_on_pty_test.moc"
