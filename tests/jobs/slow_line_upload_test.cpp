// The upload over a line whose answers take their time: a boot-loader at the far end of a
// path that holds each byte for a while each way and answers each frame late, on a clock
// of the test's own, so that a row that takes seconds on a real line runs in no time. The
// greeting counts as answered or the answers are found late, and once greeted, no frame
// leaves before the answer to the one before it has arrived: an answer owed to an earlier
// greeting is never taken for a block's. The same rows on a real pty, a raw port and an
// RFC 2217 port behind a delaying forwarder: tests/integration/cli_network_faults_test.cpp.
#include "common/rom_builder.h"
#include "jobs/firmware_steps.h"

#include <QtTest>

#include <algorithm>
#include <deque>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

constexpr int kBlock = 262;
constexpr int kBlocks = 12;

// How the line between the program and the boot-loader behaves.
struct Path
{
    milliseconds oneWay{0};            // each byte's delay, each way
    milliseconds measuredRoundTrip{0}; // what the port measured at its open (raw TCP: none)
    milliseconds purgeTakes{0};        // a device server answers its purge after a round trip
    milliseconds reopenTakes{0};       // a serial port is closed and opened again
};

// The boot-loader's side as the simulated reader plays it: the first greeting is answered,
// and every greeting after it until the first block; each block but `missingBlock` is
// acknowledged; every answer leaves `answerDelay` after its frame arrived.
class SlowLineBootLoader : public vantrel::AsyncExchange
{
public:
    SlowLineBootLoader(Path path, milliseconds answerDelay, int missingBlock)
        : path_(path), answerDelay_(answerDelay), missingBlock_(missingBlock)
    {
    }

    // An answer as it left the boot-loader, with the blocks that had reached it by then.
    struct Answer
    {
        int block; // -1: a greeting
        int blocksReceived;
    };
    std::vector<Answer> answers() const
    {
        std::vector<Answer> out;
        for (const auto& [left, block] : answersLeft_) {
            const auto received =
                std::count_if(blockArrivals_.begin(), blockArrivals_.end(),
                              [until = left](Time arrival) { return arrival < until; });
            out.push_back({block, int(received)});
        }
        return out;
    }
    // The image as the boot-loader took it, each frame unstuffed.
    QByteArray image() const { return image_; }
    milliseconds lastTimeout() const { return lastTimeout_; }

    QCoro::Task<vantrel::ExchangeReply> sendWait(std::string bytes, std::string expected,
                                                 milliseconds timeout) override
    {
        co_return exchange(bytes, expected, timeout);
    }
    QCoro::Task<vantrel::ExchangeReply> sendWaitUntil(std::string bytes, ReplyComplete,
                                                      milliseconds timeout) override
    {
        co_return exchange(bytes, {}, timeout);
    }
    std::string received() const override { return received_; }
    QCoro::Task<> pause(milliseconds duration) override
    {
        advanceTo(clock_ + duration);
        co_return;
    }
    bool isOpen() const override { return open_; }
    bool allWritten() const override { return open_; }
    QCoro::Task<bool> reopen() override
    {
        advanceTo(clock_ + path_.reopenTakes);
        open_ = true;
        co_return true;
    }
    QCoro::Task<> purgeReadWrite() override
    {
        advanceTo(clock_ + path_.purgeTakes);
        co_return;
    }
    QCoro::Task<bool> open(milliseconds) override { co_return false; }
    const vantrel::PortOpenFailure& openFailure() const override { return openFailure_; }
    std::optional<vantrel::LineLoss> lineLoss() const override { return std::nullopt; }
    void stop() override {}
    bool stopped() const override { return false; }
    void close() override { open_ = false; }
    std::string portName() const override { return "rfc2217://gw:4001"; }
    milliseconds roundTrip() const override { return path_.measuredRoundTrip; }
    std::chrono::steady_clock::time_point now() const override { return clock_; }

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Arrival
    {
        Time at;
        std::string bytes;
    };

    vantrel::ExchangeReply exchange(const std::string& bytes, const std::string& expected,
                                    milliseconds timeout)
    {
        lastTimeout_ = timeout;
        vantrel::ExchangeReply reply;
        // What arrived before the send is no reply to it.
        received_.clear();
        if (!bytes.empty())
            takeAtFarEnd(bytes, clock_ + path_.oneWay);
        if (timeout.count() == 0)
            return reply;
        const Time end = clock_ + timeout;
        while (!arrivals_.empty() && arrivals_.front().at <= end) {
            advanceTo(arrivals_.front().at);
            if (!expected.empty() && received_.find(expected) != std::string::npos) {
                reply.received = received_;
                return reply;
            }
        }
        advanceTo(end);
        reply.timedOut = true;
        reply.received = received_;
        return reply;
    }

    // Everything that reached the program by `time` is taken in as it comes.
    void advanceTo(Time time)
    {
        while (!arrivals_.empty() && arrivals_.front().at <= time) {
            received_ += arrivals_.front().bytes;
            arrivals_.pop_front();
        }
        clock_ = std::max(clock_, time);
    }

    void takeAtFarEnd(const std::string& frame, Time arrival)
    {
        const std::string body = frame.substr(0, frame.size() - 1);
        if (body == "PROG" && blocks_ == 0) {
            ++greetings_;
            greeted_ = true;
            answer(arrival, -1);
            return;
        }
        if (!greeted_)
            return;
        for (std::size_t i = 0; i < body.size(); ++i) {
            char c = body[i];
            if (c == '\xDB' && i + 1 < body.size())
                c = body[++i] == '\xDC' ? '\xC0' : '\xDB';
            image_ += c;
        }
        const int block = blocks_++;
        blockArrivals_.push_back(arrival);
        if (block != missingBlock_)
            answer(arrival, block);
    }

    void answer(Time arrival, int block)
    {
        const Time left = arrival + answerDelay_;
        answersLeft_.push_back({left, block});
        const Time back = left + path_.oneWay;
        const auto at = std::upper_bound(arrivals_.begin(), arrivals_.end(), back,
                                         [](Time t, const Arrival& a) { return t < a.at; });
        arrivals_.insert(at, {back, "ASK106"});
    }

    Path path_;
    milliseconds answerDelay_;
    int missingBlock_;
    Time clock_{};
    bool open_ = false;
    std::deque<Arrival> arrivals_;
    std::string received_;
    int greetings_ = 0;
    bool greeted_ = false;
    int blocks_ = 0;
    std::vector<Time> blockArrivals_;
    std::vector<std::pair<Time, int>> answersLeft_;
    QByteArray image_;
    milliseconds lastTimeout_{0};
    vantrel::PortOpenFailure openFailure_;
};

} // namespace

Q_DECLARE_METATYPE(Path)

class SlowLineUploadTest : public QObject
{
    Q_OBJECT
private slots:
    // The boot-loader answers every greeting late, on a direct line and behind a path
    // that adds its delay each way, with and without a block it never acknowledges. Each
    // row has one outcome: the greeting counted as answered (then the image loads with each
    // block acknowledged once, the next frame sent only after that acknowledgement arrived,
    // or fails naming the block never acknowledged), or the answers found late (nothing
    // sent). Never loaded with a block unacknowledged.
    void lateGreetingAnswers_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("answerDelay");
        QTest::addColumn<int>("missingBlock");
        QTest::addColumn<bool>("answered");
        // The greeting is listened for six times 50 ms plus the round trip rfc2217://
        // measures (raw TCP measures none): an answer inside that is taken, one after it is
        // late.
        const auto raw = [](milliseconds oneWay) { return Path{oneWay, 0ms, 0ms, 0ms}; };
        const auto rfc2217 = [](milliseconds oneWay) {
            return Path{oneWay, 2 * oneWay, 2 * oneWay, 0ms};
        };
        const struct
        {
            const char* name;
            Path path;
            int lateAnswer;    // the second answer delay, ms
            bool answeredSoon; // answered 70 ms late: counted as answered
            bool answeredLate; // answered lateAnswer ms late
        } paths[] = {{"direct", Path{0ms, 0ms, 0ms, 1ms}, 600, true, false},
                     {"tcp 50 ms", raw(50ms), 300, true, false},
                     {"tcp 200 ms", raw(200ms), 300, false, false},
                     {"rfc2217 50 ms", rfc2217(50ms), 300, true, true},
                     {"rfc2217 200 ms", rfc2217(200ms), 300, true, true}};
        for (const auto& path : paths) {
            for (const int late : {70, path.lateAnswer}) {
                for (const int missing : {-1, 10}) {
                    QTest::addRow("%s, answered %d ms late%s", path.name, late,
                                  missing < 0 ? "" : ", block 11 unacknowledged")
                        << path.path << late << missing
                        << (late == 70 ? path.answeredSoon : path.answeredLate);
                }
            }
        }
    }
    void lateGreetingAnswers()
    {
        QFETCH(Path, path);
        QFETCH(int, answerDelay);
        QFETCH(int, missingBlock);
        QFETCH(bool, answered);
        const QByteArray body = vantrel::testing::patternedPayload(kBlocks * kBlock, 7, 3, 256);
        const std::string file =
            (body + vantrel::testing::countField(quint32(body.size() + 4))).toStdString();
        const vantrel::RomImage rom{file, vantrel::planRomImage(file)};
        SlowLineBootLoader line(path, milliseconds{answerDelay}, missingBlock);
        vantrel::jobs::FirmwareFacts facts;
        const vantrel::UploadOutcome outcome =
            QCoro::waitFor(vantrel::jobs::uploadFirmware(line, rom, facts));

        // When the boot-loader answered, no frame had arrived beyond the one it answered
        // (for a greeting: none at all).
        int acknowledged = 0;
        for (const SlowLineBootLoader::Answer& answer : line.answers()) {
            QVERIFY2(answer.blocksReceived == answer.block + 1,
                     qPrintable(QStringLiteral("answer to %1 left with %2 frame(s) in")
                                    .arg(answer.block < 0
                                             ? QStringLiteral("a greeting")
                                             : QStringLiteral("block %1").arg(answer.block + 1))
                                    .arg(answer.blocksReceived)));
            if (answer.block >= 0) {
                QCOMPARE(answer.block, acknowledged);
                ++acknowledged;
            }
        }
        QVERIFY(!line.isOpen());
        if (!answered) {
            QCOMPARE(outcome.result, int(vantrel::kUploadNoBootLoader));
            QVERIFY(outcome.greetingAnsweredLate);
            QCOMPARE(facts.blocksSent, 0);
            QCOMPARE(line.image(), QByteArray());
            return;
        }
        if (missingBlock < 0) {
            QCOMPARE(outcome.result, int(vantrel::kUploadDone));
            QVERIFY(facts.loaded);
            QCOMPARE(facts.blocks, kBlocks);
            QCOMPARE(facts.blocksAcknowledged, kBlocks);
            QCOMPARE(acknowledged, kBlocks);
            // A whole number of blocks: the image is the payload, without the count field.
            QCOMPARE(line.image(), body);
            return;
        }
        QCOMPARE(outcome.result, int(vantrel::kUploadBlockNotAcknowledged));
        QCOMPARE(outcome.failedBlock, missingBlock);
        QCOMPARE(facts.blocksSent, missingBlock + 1);
        QCOMPARE(line.lastTimeout(), vantrel::kBlockTimeout);
        QVERIFY(!facts.loaded);
        QCOMPARE(acknowledged, missingBlock);
    }
};

QTEST_GUILESS_MAIN(SlowLineUploadTest)
#include "slow_line_upload_test.moc"
