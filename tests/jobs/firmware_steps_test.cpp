// The upload's awaited conversation with the boot-loader, against a scripted port: what is
// sent, with which awaited text and time-out, when the port is reopened and closed, the
// result code and the progress.
#include "common/rom_builder.h"
#include "jobs/firmware_steps.h"

#include <QtTest>

#include <functional>
#include <optional>

using vantrel::testing::countField;

namespace {

constexpr int kBlock = 262;
const QByteArray kProg("PROG\xC0", 5);

// A scripted boot-loader behind the awaitable exchange, every step ready at once. It
// answers the n-th greeting, acknowledges every block except one, and can refuse a reopen
// or lose the port.
class ScriptedBootLoader : public vantrel::AsyncExchange
{
public:
    int progAnswerOn = 1;  // 0: never
    int missingAck = -1;   // block left unanswered
    int reopenFailsOn = 0; // the n-th reopen fails (0: none)
    int vanishAfterBlock = -1;
    int stuckFrame = -1; // this frame never leaves the output queue whole
    // Every greeting is answered, but only during the wait after it, as on a line whose
    // round trip is longer than the greeting's wait.
    bool answersLate = false;
    // No greeting is answered during its own wait; the answers come only after the last.
    bool answersOnlyAfterwards = false;
    std::chrono::milliseconds measuredRoundTrip{0};
    // Runs as each frame arrives, with its number.
    std::function<void(int)> onFrame;

    QStringList log;
    QList<QByteArray> frames; // every block frame, in order

    QCoro::Task<vantrel::ExchangeReply> sendWait(std::string bytes, std::string expected,
                                                 std::chrono::milliseconds timeout) override
    {
        vantrel::ExchangeReply reply;
        reply.timedOut = waitEndsTimedOut(bytes, expected, timeout);
        reply.received = received_;
        co_return reply;
    }
    bool waitEndsTimedOut(std::string_view bytes, std::string_view expected,
                          std::chrono::milliseconds timeout)
    {
        const QByteArray b(bytes.data(), qsizetype(bytes.size()));
        const QString tag = b == kProg    ? QStringLiteral("PROG")
                            : b.isEmpty() ? QStringLiteral("nothing")
                                          : QStringLiteral("frame%1").arg(frames.size());
        log << QStringLiteral("send %1 '%2' %3")
                   .arg(tag, QString::fromLatin1(expected.data(), qsizetype(expected.size())))
                   .arg(timeout.count());
        if (!open_) {
            clock_ += timeout;
            return timeout.count() != 0;
        }
        const bool lateAnswerArrives = lateAnswers_ > 0;
        if (lateAnswerArrives)
            --lateAnswers_;
        bool answered = lateAnswerArrives;
        if (b.isEmpty()) {
            // Only listening.
            answered = answered || (answersOnlyAfterwards && progs_ > 0);
        } else if (b == kProg) {
            ++progs_;
            if (answersLate)
                ++lateAnswers_;
            else
                answered = progs_ == progAnswerOn;
        } else {
            const int block = int(frames.size());
            frames << b;
            answered = lateAnswerArrives || (block != missingAck && block != stuckFrame);
            lastFrameStuck_ = block == stuckFrame;
            if (block == vanishAfterBlock)
                open_ = false;
            if (onFrame)
                onFrame(block);
        }
        received_ = answered ? "ASK106" : "";
        const bool matched = answered && expected == "ASK106";
        // The wait takes its whole time unless the awaited answer ends it.
        if (!matched)
            clock_ += timeout;
        return timeout.count() != 0 && !matched;
    }
    QCoro::Task<vantrel::ExchangeReply> sendWaitUntil(std::string, ReplyComplete,
                                                      std::chrono::milliseconds) override
    {
        log << QStringLiteral("unexpected sendWaitUntil");
        vantrel::ExchangeReply reply;
        reply.timedOut = true;
        co_return reply;
    }
    std::string received() const override { return received_; }
    bool allWritten() const override { return open_ && !lastFrameStuck_; }
    QCoro::Task<> pause(std::chrono::milliseconds d) override
    {
        log << QStringLiteral("pause %1").arg(d.count());
        co_return;
    }
    bool isOpen() const override { return open_; }
    QCoro::Task<bool> reopen() override
    {
        ++reopens_;
        log << QStringLiteral("reopen");
        open_ = reopens_ != reopenFailsOn;
        co_return open_;
    }
    QCoro::Task<> purgeReadWrite() override
    {
        log << QStringLiteral("purge");
        co_return;
    }
    QCoro::Task<bool> open(std::chrono::milliseconds) override
    {
        log << QStringLiteral("unexpected open");
        co_return false;
    }
    const vantrel::PortOpenFailure& openFailure() const override { return openFailure_; }
    std::optional<vantrel::LineLoss> lineLoss() const override { return std::nullopt; }
    void stop() override {}
    bool stopped() const override { return false; }
    void close() override
    {
        log << QStringLiteral("close");
        open_ = false;
    }
    std::string portName() const override { return "COM7"; }
    std::chrono::milliseconds roundTrip() const override { return measuredRoundTrip; }
    std::chrono::steady_clock::time_point now() const override { return clock_; }

private:
    vantrel::PortOpenFailure openFailure_;
    std::chrono::steady_clock::time_point clock_{};
    int lateAnswers_ = 0;
    std::string received_;
    bool open_ = false;
    bool lastFrameStuck_ = false;
    int progs_ = 0;
    int reopens_ = 0;
};

QByteArray payloadOf(int size)
{
    // Below 233: never the 0xEE in front, so a frame that starts too early shows.
    return vantrel::testing::patternedPayload(size, 11, 5, 233);
}

QByteArray stuffed(QByteArray block)
{
    block.replace("\xDB", "\xDB\xDD");
    block.replace("\xC0", "\xDB\xDC");
    return block + char(0xC0);
}

// A greeting of the boot-loader for an image of `blocks` blocks (the closing short one
// among them): the progress starts at none of them done.
QStringList greeting(int blocks)
{
    return {"reopen", "purge", QStringLiteral("done 0 of %1").arg(blocks), "send PROG 'ASK106' 50"};
}

QStringList ackedBlock(int n)
{
    return {QStringLiteral("send frame%1 'ASK106' 2000").arg(n),
            QStringLiteral("done %1").arg(n + 1)};
}

// The upload awaited to its end (every step of the scripted port is ready at once), its
// progress logged with the port's steps.
vantrel::UploadOutcome upload(ScriptedBootLoader& port, const vantrel::RomImage& image,
                              bool logProgress = false)
{
    vantrel::jobs::FirmwareFacts facts;
    vantrel::jobs::BlockProgress progress;
    if (logProgress)
        progress = [&port](int done, int blocks) {
            port.log << (done == 0 ? QStringLiteral("done 0 of %1").arg(blocks)
                                   : QStringLiteral("done %1").arg(done));
        };
    return QCoro::waitFor(vantrel::jobs::uploadFirmware(port, image, facts, progress));
}

} // namespace

class FirmwareStepsTest : public QObject
{
    Q_OBJECT
private:
    vantrel::testing::RomFolder roms_;

private slots:
    void conversation_data()
    {
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("progAnswerOn");
        QTest::addColumn<int>("missingAck");
        QTest::addColumn<int>("reopenFailsOn");
        QTest::addColumn<int>("vanishAfterBlock");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("two whole blocks") << 2 * kBlock << 1 << -1 << 0 << -1 << 0
                                          << (greeting(2) + ackedBlock(0) + ackedBlock(1) +
                                              QStringList{"pause 100", "close", "pause 100"});
        // The closing frame, sent whole, moves the progress to it like the others.
        QTest::newRow("two blocks + 10: last frame unanswered")
            << 2 * kBlock + 10 << 1 << -1 << 0 << -1 << 0
            << (greeting(3) + ackedBlock(0) + ackedBlock(1) +
                QStringList{"send frame2 '' 2000", "done 3", "pause 100", "close"});
        QTest::newRow("greeting answered the third time")
            << kBlock << 3 << -1 << 0 << -1 << 0
            << (greeting(1) + greeting(1) + greeting(1) + QStringList{"send nothing 'ASK106' 150"} +
                ackedBlock(0) + QStringList{"pause 100", "close", "pause 100"});
        QTest::newRow("boot-loader never answers: port closed")
            << kBlock << 0 << -1 << 0 << -1 << 10
            << (greeting(1) + greeting(1) + greeting(1) + greeting(1) + greeting(1) + greeting(1) +
                QStringList{"send nothing 'ASK106' 2000", "close"});
        QTest::newRow("block 1 not acknowledged")
            << 3 * kBlock + 5 << 1 << 1 << 0 << -1 << 13
            << (greeting(4) + ackedBlock(0) + QStringList{"send frame1 'ASK106' 2000", "close"});
        QTest::newRow("first block not acknowledged")
            << kBlock << 1 << 0 << 0 << -1 << 13
            << (greeting(1) + QStringList{"send frame0 'ASK106' 2000", "close"});
        // A refused reopen counts as one of the six attempts; the greeting goes on.
        QTest::newRow("reopen fails on the second attempt")
            << kBlock << 0 << -1 << 2 << -1 << 10
            << (greeting(1) + QStringList{"reopen"} + greeting(1) + greeting(1) + greeting(1) +
                greeting(1) + QStringList{"send nothing 'ASK106' 2000", "close"});
        QTest::newRow("reopen fails on the first attempt, the next one is greeted")
            << kBlock << 1 << -1 << 1 << -1 << 0
            << (QStringList{"reopen"} + greeting(1) + ackedBlock(0) +
                QStringList{"pause 100", "close", "pause 100"});
        QTest::newRow("port lost during the final unanswered frame")
            << 2 * kBlock + 10 << 1 << -1 << 0 << 2 << 13
            << (greeting(3) + ackedBlock(0) + ackedBlock(1) +
                QStringList{"send frame2 '' 2000", "close"});
        QTest::newRow("port lost after block 0")
            << 3 * kBlock << 1 << -1 << 0 << 0 << 13
            << (greeting(3) + ackedBlock(0) + QStringList{"close"});
        QTest::newRow("payload shorter than a block: one answered block")
            << 100 << 1 << -1 << 0 << -1 << 0
            << (greeting(1) + ackedBlock(0) + QStringList{"pause 100", "close", "pause 100"});
    }
    void conversation()
    {
        QFETCH(int, payload);
        QFETCH(int, progAnswerOn);
        QFETCH(int, missingAck);
        QFETCH(int, reopenFailsOn);
        QFETCH(int, vanishAfterBlock);
        QFETCH(int, result);
        QFETCH(QStringList, log);

        const QByteArray body = payloadOf(payload);
        const QByteArray count = countField(quint32(payload + 4));
        const QString path = roms_.write(QByteArray(300, char(0xEE)) + body + count);

        ScriptedBootLoader port;
        port.progAnswerOn = progAnswerOn;
        port.missingAck = missingAck;
        port.reopenFailsOn = reopenFailsOn;
        port.vanishAfterBlock = vanishAfterBlock;
        const auto outcome = upload(port, vantrel::loadRomFile(path), true);
        QCOMPARE(port.log, log);
        QCOMPARE(outcome.result, result);
        QVERIFY2(!port.isOpen() || result == 0, "the port is left open after a failed upload");

        // Every frame sent carries the file's bytes in order: the payload, and in a short
        // trailing frame the leading bytes of the count field.
        const int remainder = payload % kBlock;
        const QByteArray image =
            body + (remainder ? count.left(std::min(4, kBlock - remainder)) : QByteArray());
        for (int i = 0; i < port.frames.size(); ++i)
            QCOMPARE(port.frames[i], stuffed(image.mid(qsizetype(i) * kBlock, kBlock)));
    }

    // The greeting waits 50 ms plus the line's round trip; answers owed to earlier
    // greetings are drained before block 0, so that no block is taken as acknowledged by
    // the answer to a greeting.
    void greetingOnASlowLine_data()
    {
        QTest::addColumn<int>("roundTrip");
        QTest::addColumn<bool>("answersLate");
        QTest::addColumn<int>("missingAck");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("log");
        const QStringList end{"pause 100", "close", "pause 100"};
        const QStringList slowGreeting{"reopen", "purge", "done 0 of 2", "send PROG 'ASK106' 450"};
        QTest::newRow("400 ms round trip: one greeting, waited for long enough")
            << 400 << false << -1 << 0 << (slowGreeting + ackedBlock(0) + ackedBlock(1) + end);
        QTest::newRow("late answers: the one owed is drained before block 0")
            << 0 << true << -1 << 0
            << (greeting(2) + greeting(2) + QStringList{"send nothing 'ASK106' 100"} +
                ackedBlock(0) + ackedBlock(1) + end);
        QTest::newRow("late answers: a missing block 0 acknowledgement is not covered up")
            << 0 << true << 0 << 13
            << (greeting(2) + greeting(2) +
                QStringList{"send nothing 'ASK106' 100", "send frame0 'ASK106' 2000", "close"});
    }
    void greetingOnASlowLine()
    {
        QFETCH(int, roundTrip);
        QFETCH(bool, answersLate);
        QFETCH(int, missingAck);
        QFETCH(int, result);
        QFETCH(QStringList, log);
        const QString path = roms_.write(payloadOf(2 * kBlock) + countField(2 * kBlock + 4));
        ScriptedBootLoader port;
        port.measuredRoundTrip = std::chrono::milliseconds{roundTrip};
        port.answersLate = answersLate;
        port.missingAck = missingAck;
        QCOMPARE(upload(port, vantrel::loadRomFile(path), true).result, result);
        QCOMPARE(port.log, log);
    }

    // Greetings answered, but each after its time: the upload stops before any block and
    // says that the boot-loader answered late and waits.
    void greetingsAnsweredOnlyAfterTheirTime()
    {
        const QString path = roms_.write(payloadOf(2 * kBlock) + countField(2 * kBlock + 4));
        ScriptedBootLoader port;
        port.progAnswerOn = 0;
        port.answersOnlyAfterwards = true;
        const auto outcome = upload(port, vantrel::loadRomFile(path));
        QCOMPARE(outcome.result, 10);
        QVERIFY(outcome.greetingAnsweredLate);
        QVERIFY(port.frames.isEmpty());
        QCOMPARE(port.log.mid(port.log.size() - 2),
                 (QStringList{"send nothing 'ASK106' 2000", "close"}));
        // Its words in the window: tests/app/window_messages_test.cpp ("boot-loader answered
        // late").
    }

    // The outcome a failed or lost block reports, by which the technician learns where
    // the transfer stopped.
    void outcome_data()
    {
        QTest::addColumn<int>("missingAck");
        QTest::addColumn<int>("vanishAfterBlock");
        QTest::addColumn<int>("lastAcknowledged");
        QTest::addColumn<int>("failedBlock");
        QTest::addColumn<bool>("portLost");
        // The result; the window's words for each (block 3 of it, counted from 1) are
        // checked in tests/app/window_messages_test.cpp.
        QTest::addColumn<int>("result");
        QTest::newRow("all acknowledged")
            << -1 << -1 << 3 << -1 << false << int(vantrel::kUploadDone);
        QTest::newRow("block 2 missing")
            << 2 << -1 << 1 << 2 << false << int(vantrel::kUploadBlockNotAcknowledged);
        QTest::newRow("port gone after block 1")
            << -1 << 1 << 1 << 2 << true << int(vantrel::kUploadBlockNotAcknowledged);
        QTest::newRow("port gone with the final short frame")
            << -1 << 4 << 3 << 4 << true << int(vantrel::kUploadBlockNotAcknowledged);
    }
    void outcome()
    {
        QFETCH(int, missingAck);
        QFETCH(int, vanishAfterBlock);
        QFETCH(int, lastAcknowledged);
        QFETCH(int, failedBlock);
        QFETCH(bool, portLost);
        QFETCH(int, result);
        const QString path = roms_.write(payloadOf(4 * kBlock + 20) + countField(4 * kBlock + 24));
        ScriptedBootLoader port;
        port.missingAck = missingAck;
        port.vanishAfterBlock = vanishAfterBlock;
        const auto outcome = upload(port, vantrel::loadRomFile(path));
        QCOMPARE(outcome.lastAcknowledgedBlock, lastAcknowledged);
        QCOMPARE(outcome.failedBlock, failedBlock);
        QCOMPARE(outcome.portLost, portLost);
        QCOMPARE(outcome.result, result);
    }

    // A bad ROM file is refused before anything reaches the port.
    void refusedFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("exists");
        // What is wrong with it; the window's words for each are checked in
        // tests/app/window_messages_test.cpp.
        QTest::addColumn<int>("problem");
        using vantrel::RomProblem;
        QTest::newRow("missing file") << QByteArray() << false << int(RomProblem::CannotOpen);
        QTest::newRow("two bytes")
            << QByteArray("\x06\x00", 2) << true << int(RomProblem::TooShort);
        QTest::newRow("count 2") << (payloadOf(10) + countField(2)) << true
                                 << int(RomProblem::CountTooSmall);
        QTest::newRow("count beyond the file")
            << (payloadOf(10) + countField(15)) << true << int(RomProblem::CountBeyondFile);
        QTest::newRow("no payload") << countField(4) << true << int(RomProblem::EmptyPayload);
    }
    void refusedFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, exists);
        QFETCH(int, problem);
        const QString path = exists ? roms_.write(file) : roms_.filePath("absent.ROM");

        QVERIFY(!vantrel::loadRomFile(path).ok());
        ScriptedBootLoader port;
        const auto outcome = upload(port, vantrel::loadRomFile(path));
        QCOMPARE(outcome.result, 2);
        // Nothing is sent, and the port the reader waits on is closed.
        QCOMPARE(port.log, QStringList{"close"});
        QCOMPARE(int(outcome.romProblem), problem);
    }

    // The file changes while it is sent (cut off, replaced by another image, a stick
    // pulled): the reader still gets, whole, the image that was checked.
    void fileChangedDuringUpload_data()
    {
        QTest::addColumn<int>("changeAfterFrame");
        QTest::addColumn<QByteArray>("replacement"); // null: the file is removed
        QTest::newRow("cut to nothing after frame 0") << 0 << QByteArray("");
        QTest::newRow("another image after frame 1")
            << 1
            << QByteArray(300, char(0x11)) + QByteArray(qsizetype(5) * kBlock, char(0x77)) +
                   countField(5 * kBlock + 4);
        QTest::newRow("removed after frame 2") << 2 << QByteArray();
    }
    void fileChangedDuringUpload()
    {
        QFETCH(int, changeAfterFrame);
        QFETCH(QByteArray, replacement);
        const int payload = 3 * kBlock + 15;
        const QByteArray body = payloadOf(payload);
        const QByteArray count = countField(payload + 4);
        const QString path = roms_.write(QByteArray(300, char(0xEE)) + body + count);
        const vantrel::RomImage image = vantrel::loadRomFile(path);
        ScriptedBootLoader port;
        port.onFrame = [&](int frame) {
            if (frame != changeAfterFrame)
                return;
            if (replacement.isNull()) {
                QFile::remove(path);
                return;
            }
            // Rewritten in place, as a copy over it does.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(replacement);
        };
        const auto outcome = upload(port, image);
        QCOMPARE(outcome.result, 0);
        const QByteArray sent = body + count.left(4);
        QCOMPARE(int(port.frames.size()), 4);
        for (int i = 0; i < port.frames.size(); ++i)
            QCOMPARE(port.frames[i], stuffed(sent.mid(qsizetype(i) * kBlock, kBlock)));
    }

    // A file larger than any image is refused unread.
    void oversizedFileRefused()
    {
        const int payload = 2 * kBlock;
        QByteArray file(16 * 1024 * 1024 + 1 - payload - 4, char(0x5A));
        file += payloadOf(payload) + countField(payload + 4);
        const QString path = roms_.write(file);
        const vantrel::RomImage image = vantrel::loadRomFile(path);
        QCOMPARE(int(image.check.problem), int(vantrel::RomProblem::TooLarge));
        ScriptedBootLoader port;
        QCOMPARE(upload(port, image).result, 2);
        QCOMPARE(port.log, QStringList{"close"});
    }

    void lastFrameStuckInTheQueueIsNoSuccess()
    {
        const QString path = roms_.write(payloadOf(kBlock + 10) + countField(kBlock + 14));
        ScriptedBootLoader port;
        port.stuckFrame = 1;
        const auto outcome = upload(port, vantrel::loadRomFile(path));
        QCOMPARE(outcome.result, 13);
        QVERIFY(!port.isOpen());
    }
};

QTEST_GUILESS_MAIN(FirmwareStepsTest)
#include "firmware_steps_test.moc"
