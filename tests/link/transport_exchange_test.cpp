// The awaited send-and-wait exchange against a real pseudo-terminal: what reaches the
// line, when a wait ends and with which result, where late bytes go, what a stop ends, and
// what happens when the line disappears under a wait.
#include "link/transport_exchange.h"

#include "common/processor_time.h"
#include "support/pty_peer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using vantrel::TransportExchange;
using vantrel::testing::processorSeconds;
using namespace std::chrono_literals;

namespace {

// One exchange, awaited to its end; true when it timed out.
bool sendWait(TransportExchange& link, const QByteArray& bytes, const QByteArray& expected,
              std::chrono::milliseconds timeout)
{
    return QCoro::waitFor(link.sendWait(bytes.toStdString(), expected.toStdString(), timeout))
        .timedOut;
}

// What arrived since the last exchange began, as the program reads it.
QByteArray received(const TransportExchange& link)
{
    return QByteArray::fromStdString(link.received());
}

// Runs the event loop for a while, as the window does between commands.
void settle(std::chrono::milliseconds duration)
{
    QTest::qWait(int(duration.count()));
}

} // namespace

class TransportExchangeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PtyPeer> peer;
    std::unique_ptr<TransportExchange> link;

    void openLink()
    {
        peer = std::make_unique<PtyPeer>();
        if (!peer->start())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + peer->error()));
        link = std::make_unique<TransportExchange>(peer->slavePath());
        QVERIFY2(QCoro::waitFor(link->open(0ms)), qPrintable(peer->slavePath()));
        QVERIFY(link->isOpen());
    }

private slots:
    void cleanup()
    {
        link.reset();
        peer.reset();
    }

    void exchange_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QByteArray>("rxText");

        QTest::newRow("acknowledged")
            << QByteArray("ZWIE26\r") << QList<QByteArray>{"ZWIE26\r\n"} << QByteArray("ZWIE26\r")
            << 1000 << false << QByteArray("ZWIE26\r\n");
        QTest::newRow("split across arrivals")
            << QByteArray("PROG\xC0", 5) << QList<QByteArray>{"ASK", "106"} << QByteArray("ASK106")
            << 2000 << false << QByteArray("ASK106");
        QTest::newRow("inside a longer reply")
            << QByteArray("ZGET\r") << QList<QByteArray>{"xxASK106yy"} << QByteArray("ASK106")
            << 1000 << false << QByteArray("xxASK106yy");
        QTest::newRow("letter case differs")
            << QByteArray("ZSAV\r") << QList<QByteArray>{"ask106"} << QByteArray("ASK106") << 300
            << true << QByteArray("ask106");
        QTest::newRow("empty expected collects for the whole timeout")
            << QByteArray("\xC0\x01\xC0", 3) << QList<QByteArray>{"AB", "CD"} << QByteArray() << 300
            << true << QByteArray("ABCD");
        QTest::newRow("never answered") << QByteArray("ZGET\r") << QList<QByteArray>{}
                                        << QByteArray("\r") << 200 << true << QByteArray();
        QTest::newRow("short boot-loader wait runs out on time")
            << QByteArray("PROG\xC0", 5) << QList<QByteArray>{} << QByteArray("ASK106") << 50
            << true << QByteArray();
        QTest::newRow("bytes around a split match stay")
            << QByteArray("ZGET\r") << QList<QByteArray>{"a\tb", "\r", "tail"} << QByteArray("b\r")
            << 2000 << false << QByteArray("a\tb\r");
    }
    void exchange()
    {
        QFETCH(QByteArray, command);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, expected);
        QFETCH(int, timeoutMs);
        QFETCH(bool, timedOut);
        QFETCH(QByteArray, rxText);

        openLink();
        peer->answerAfter(command.size(), pieces);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(sendWait(*link, command, expected, std::chrono::milliseconds{timeoutMs}),
                 timedOut);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(peer->received(), command);
        QCOMPARE(received(*link), rxText);
        if (timedOut) {
            QVERIFY2(elapsed >= timeoutMs - 1, qPrintable(QString::number(elapsed)));
            QVERIFY2(elapsed < timeoutMs + 500, qPrintable(QString::number(elapsed)));
        } else {
            // Ends at the completing arrival, not at the timer.
            QVERIFY2(elapsed < timeoutMs, qPrintable(QString::number(elapsed)));
        }
    }

    void staleInputIsPurged()
    {
        openLink();
        peer->send("stale card line\r\n");
        settle(0ms); // the bytes sit unread in the line's buffer
        peer->answerAfter(5, {"OK"});
        QVERIFY(!sendWait(*link, QByteArray("ZGET\r", 5), QByteArray("OK"),
                          std::chrono::milliseconds{1000}));
        QCOMPARE(received(*link), QByteArray("OK"));
    }

    // A zero time-out only sends; what arrives afterwards still lands in what was received.
    void zeroTimeoutReturnsAtOnce()
    {
        openLink();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!sendWait(*link, QByteArray("RPOG\xC0\r", 6), {}, 0ms));
        // Far below the 1 s a zero taken for "the default timeout" would wait, and far
        // above what a loaded machine needs for the write itself.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(peer->received(), QByteArray("RPOG\xC0\r"));
        peer->send("card 1\r\n");
        QTRY_COMPARE(received(*link), QByteArray("card 1\r\n"));
    }

    void countZeroWritesNothing()
    {
        openLink();
        QTimer::singleShot(30ms, peer.get(), [this] { peer->send("ASK106"); });
        QVERIFY(!sendWait(*link, {}, "ASK106", 1000ms));
        settle(30ms);
        QCOMPARE(peer->received(), QByteArray());
    }

    // After a time-out the late reply still arrives with what that exchange received; the
    // next exchange starts from nothing.
    void lateBytesAfterTimeout()
    {
        openLink();
        QVERIFY(sendWait(*link, "ZNOC\r", "ZNOC0\r\n", 100ms));
        peer->send("ZNO");
        QTRY_COMPARE(received(*link), QByteArray("ZNO"));
        peer->send("card\r\n");
        peer->send("ZNOC0\r\n");
        QTRY_COMPARE(received(*link), QByteArray("ZNOcard\r\nZNOC0\r\n"));
        peer->answerAfter(5, {"ZSAV0\r"});
        QVERIFY(!sendWait(*link, "ZSAV\r", "ZSAV0\r", 1000ms));
        QCOMPARE(received(*link), QByteArray("ZSAV0\r"));
    }

    void closedPortReturnsAtOnce_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("with a timeout") << 3000 << true;
        QTest::newRow("zero timeout") << 0 << false;
    }
    void closedPortReturnsAtOnce()
    {
        QFETCH(int, timeoutMs);
        QFETCH(bool, timedOut);
        TransportExchange closed(QStringLiteral("/dev/vantrel-no-such-port"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(sendWait(closed, "ZGET\r", "\r", std::chrono::milliseconds{timeoutMs}), timedOut);
        // Far below the shortest timeout of a row that waits (3 s).
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(received(closed), QByteArray());
        QVERIFY(!closed.isOpen());
    }

    void openingAnOpenPortWorks()
    {
        openLink();
        QVERIFY(QCoro::waitFor(link->open(0ms)));
        peer->answerAfter(5, {"OK"});
        QVERIFY(!sendWait(*link, "ZGET\r", "OK", 1000ms));
        QVERIFY(QCoro::waitFor(link->reopen()));
        peer->clearReceived();
        peer->answerAfter(5, {"OK"});
        QVERIFY(!sendWait(*link, "ZSAV\r", "OK", 1000ms));
    }

    void closeSendsWhatWasQueued()
    {
        openLink();
        const QByteArray block(262, '\x5A');
        sendWait(*link, block, {}, 0ms);
        link->close();
        QTRY_COMPARE(peer->received(), block);
    }

    // The line goes away in the middle of a wait: the wait ends at once as a time-out,
    // the port is closed, and no error loop burns the processor.
    void lineLostDuringWait()
    {
        openLink();
        QTimer::singleShot(100ms, peer.get(), [this] { peer->hangUp(); });
        const double cpuBefore = processorSeconds();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sendWait(*link, "ZGET\r", "\r", 3000ms));
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!link->isOpen());
        QVERIFY(link->lineLoss().has_value());
        settle(300ms);
        QVERIFY2(processorSeconds() - cpuBefore < 0.3,
                 qPrintable(QString::number(processorSeconds() - cpuBefore)));
        QVERIFY(sendWait(*link, "ZGET\r", "\r", 1000ms));
    }

    // A stop ends the wait in progress at once, and every later wait and pause at its
    // start; nothing more goes to the reader.
    void stopEndsThisWaitAndEveryLaterOne()
    {
        openLink();
        QTimer::singleShot(50ms, link.get(), [this] { link->stop(); });
        QElapsedTimer clock;
        clock.start();
        const auto reply =
            QCoro::waitFor(link->sendWait("ZGET\r", "\r", std::chrono::milliseconds{3000}));
        QVERIFY(reply.timedOut && reply.stopped);
        QVERIFY(clock.elapsed() < 1000);
        peer->clearReceived();
        clock.restart();
        QVERIFY(sendWait(*link, "ZSAV\r", "\r", 3000ms));
        QCoro::waitFor(link->pause(1000ms));
        QVERIFY(!QCoro::waitFor(link->reopen()));
        // Neither the 3 s wait nor the 1 s pause was sat out.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        settle(30ms);
        QCOMPARE(peer->received(), QByteArray());
    }

    // The reply of the last exchange stays whole for its caller.
    void longReplyIsKept()
    {
        openLink();
        const QByteArray reply = QByteArray(20000, 'x') + "\r";
        peer->answerAfter(5, {reply});
        QVERIFY(!sendWait(*link, "ZGET\r", "\r", 5000ms));
        QCOMPARE(received(*link), reply);
        peer->send(QByteArray(9000, 'y'));
        QTRY_COMPARE(received(*link).size(), reply.size() + 9000);
        QVERIFY(received(*link).startsWith(reply));
    }
};

QTEST_GUILESS_MAIN(TransportExchangeTest)
#include "transport_exchange_test.moc"
