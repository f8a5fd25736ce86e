// The send-and-wait exchange against a real pseudo-terminal: what reaches the line, when
// a wait ends and with which result, where late and idle bytes go, and what happens when
// the line disappears under a wait.
#include "link/serial_link.h"

#include "common/processor_time.h"
#include "support/pty_peer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using vantrel::SerialLink;
using vantrel::testing::processorSeconds;
using namespace std::chrono_literals;

namespace {

// The bytes of a QByteArray, as the exchange takes them.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// What arrived since the last exchange began, as the program reads it.
QByteArray received(const SerialLink& link)
{
    return QByteArray::fromStdString(link.received());
}

// Runs the event loop for a while, as the window does between commands.
void settle(std::chrono::milliseconds duration)
{
    QTest::qWait(int(duration.count()));
}

} // namespace

class SerialLinkTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PtyPeer> peer;
    std::unique_ptr<SerialLink> link;

    void openLink()
    {
        peer = std::make_unique<PtyPeer>();
        if (!peer->start())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + peer->error()));
        link = std::make_unique<SerialLink>();
        QVERIFY2(link->openSelectedPort(peer->slavePath()), qPrintable(peer->slavePath()));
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
        QCOMPARE(
            link->sendWait(view(command), view(expected), std::chrono::milliseconds{timeoutMs}),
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
        QVERIFY(
            !link->sendWait(std::string_view("ZGET\r", 5), "OK", std::chrono::milliseconds{1000}));
        QCOMPARE(received(*link), QByteArray("OK"));
    }

    void zeroTimeoutReturnsAtOnceAndLaterBytesAreIdle()
    {
        openLink();
        QSignalSpy idle(link.get(), &SerialLink::idleBytesArrived);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(
            !link->sendWait(std::string_view("RPOG\xC0\r", 6), {}, std::chrono::milliseconds{0}));
        // Far below the 1 s a zero taken for "the default timeout" would wait, and far
        // above what a loaded machine needs for the write itself.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(peer->received(), QByteArray("RPOG\xC0\r"));
        peer->send("card 1\r\n");
        QTRY_COMPARE(received(*link), QByteArray("card 1\r\n"));
        QCOMPARE(idle.count(), 1);
        QCOMPARE(idle.at(0).at(0).toByteArray(), QByteArray("card 1\r\n"));
    }

    void countZeroWritesNothing()
    {
        openLink();
        QTimer::singleShot(30ms, peer.get(), [this] { peer->send("ASK106"); });
        QVERIFY(!link->sendWait({}, "ASK106", std::chrono::milliseconds{1000}));
        settle(30ms);
        QCOMPARE(peer->received(), QByteArray());
    }

    // After a time-out the late reply is still searched for; until it completes, nothing
    // reaches the check view.
    void lateBytesAfterTimeout()
    {
        openLink();
        QSignalSpy idle(link.get(), &SerialLink::idleBytesArrived);
        QVERIFY(link->sendWait(std::string_view("ZNOC\r", 5), "ZNOC0\r\n",
                               std::chrono::milliseconds{100}));

        peer->send("ZNO");
        QTRY_COMPARE(received(*link), QByteArray("ZNO"));
        peer->send("card\r\n");
        QTRY_COMPARE(received(*link), QByteArray("ZNOcard\r\n"));
        QCOMPARE(idle.count(), 0); // the late reply is still awaited
        peer->send("ZNOC0\r");
        QTRY_COMPARE(received(*link), QByteArray("ZNOcard\r\nZNOC0\r"));
        peer->send("\n");
        QTRY_COMPARE(received(*link), QByteArray("ZNOcard\r\nZNOC0\r\n"));
        QCOMPARE(idle.count(), 0); // the late reply completed the wait: the next bytes are idle

        peer->send("next");
        QTRY_COMPARE(idle.count(), 1);
        QCOMPARE(idle.at(0).at(0).toByteArray(), QByteArray("next"));
        QCOMPARE(received(*link), QByteArray("ZNOcard\r\nZNOC0\r\nnext"));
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
        SerialLink closed;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(closed.sendWait(std::string_view("ZGET\r", 5), "\r",
                                 std::chrono::milliseconds{timeoutMs}),
                 timedOut);
        // Far below the shortest timeout of a row that waits (3 s).
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(received(closed), QByteArray());
        QVERIFY(!closed.isOpen());
    }

    void portNameFromListText_data()
    {
        QTest::addColumn<QString>("listText");
        QTest::addColumn<QString>("portName");
        QTest::newRow("bare name") << "COM3"
                                   << "COM3";
        QTest::newRow("two digits and a remark") << "COM12 reader at the gate"
                                                 << "COM12";
        QTest::newRow("leading blank") << " COM3"
                                       << "";
        QTest::newRow("path with a remark") << "/dev/ttyUSB0 (USB)"
                                            << "/dev/ttyUSB0";
        QTest::newRow("a tab is no blank") << "COM4\tx"
                                           << "COM4\tx";
        QTest::newRow("empty") << ""
                               << "";
    }
    void portNameFromListText()
    {
        QFETCH(QString, listText);
        QFETCH(QString, portName);
        QCOMPARE(SerialLink::portNameFromListText(listText), portName);
    }

    void openFailuresNameThePort_data()
    {
        QTest::addColumn<QString>("listText");
        QTest::addColumn<QString>("deviceName");
        QTest::newRow("missing path") << "/dev/vantrel-no-such-port"
                                      << "/dev/vantrel-no-such-port";
        QTest::newRow("missing bare name, remark cut") << "COM99 old reader"
                                                       << "COM99";
        QTest::newRow("leading blank") << " COM3"
                                       << "";
        QTest::newRow("a file, no serial device") << "/etc/hostname"
                                                  << "/etc/hostname";
    }
    void openFailuresNameThePort()
    {
        QFETCH(QString, listText);
        QFETCH(QString, deviceName);
        SerialLink link;
        QVERIFY(!link.openSelectedPort(listText));
        QVERIFY(!link.isOpen());
        QCOMPARE(link.deviceName(), deviceName);
    }

    void openingAnOpenPortWorks()
    {
        openLink();
        QVERIFY(link->openSelectedPort(peer->slavePath() + " again"));
        peer->answerAfter(5, {"OK"});
        QVERIFY(
            !link->sendWait(std::string_view("ZGET\r", 5), "OK", std::chrono::milliseconds{1000}));
        QVERIFY(link->reopen());
        peer->clearReceived();
        peer->answerAfter(5, {"OK"});
        QVERIFY(
            !link->sendWait(std::string_view("ZSAV\r", 5), "OK", std::chrono::milliseconds{1000}));
    }

    void closeSendsWhatWasQueued()
    {
        openLink();
        const QByteArray block(262, '\x5A');
        link->sendWait(view(block), {}, std::chrono::milliseconds{0});
        link->close();
        QTRY_COMPARE(peer->received(), block);
    }

    // The line goes away in the middle of a wait: the wait ends at once as a time-out,
    // the port is closed, and no error loop burns the processor.
    void lineLostDuringWait()
    {
        openLink();
        QSignalSpy lost(link.get(), &SerialLink::portLost);
        QTimer::singleShot(100ms, peer.get(), [this] { peer->hangUp(); });
        const double cpuBefore = processorSeconds();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(
            link->sendWait(std::string_view("ZGET\r", 5), "\r", std::chrono::milliseconds{3000}));
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!link->isOpen());
        QCOMPARE(lost.count(), 1);
        settle(300ms);
        QVERIFY2(processorSeconds() - cpuBefore < 0.3,
                 qPrintable(QString::number(processorSeconds() - cpuBefore)));
        QVERIFY(
            link->sendWait(std::string_view("ZGET\r", 5), "\r", std::chrono::milliseconds{1000}));
    }

    void abortEndsWaitsUntilCleared()
    {
        openLink();
        QTimer::singleShot(50ms, link.get(), [this] { link->abort(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(
            link->sendWait(std::string_view("ZGET\r", 5), "\r", std::chrono::milliseconds{3000}));
        QVERIFY(clock.elapsed() < 1000);
        peer->clearReceived();
        clock.restart();
        QVERIFY(
            link->sendWait(std::string_view("ZSAV\r", 5), "\r", std::chrono::milliseconds{3000}));
        link->pause(1000ms);
        // Neither the 3 s wait nor the 1 s pause was sat out.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        settle(30ms);
        QCOMPARE(peer->received(), QByteArray()); // nothing more goes to the reader

        link->clearAbort();
        peer->answerAfter(5, {"\r"});
        QVERIFY(
            !link->sendWait(std::string_view("ZGET\r", 5), "\r", std::chrono::milliseconds{1000}));
    }

    // A command started inside a waiting exchange runs its own exchange; the outer wait
    // ends with it and returns its outcome.
    void nestedExchangeEndsTheOuterWait()
    {
        openLink();
        bool innerTimedOut = true;
        QTimer::singleShot(50ms, link.get(), [&] {
            peer->answerAfter(5 + 5, {"ZSAV0\r"});
            innerTimedOut = link->sendWait(std::string_view("ZSAV\r", 5), "ZSAV0\r",
                                           std::chrono::milliseconds{1000});
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!link->sendWait(std::string_view("ZGET\r", 5), "never",
                                std::chrono::milliseconds{1500}));
        QVERIFY(!innerTimedOut);
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(received(*link), QByteArray("ZSAV0\r"));
        // The outer timer must not fire into the idle state afterwards: what arrives after
        // it would have run out is still shown.
        QSignalSpy idle(link.get(), &SerialLink::idleBytesArrived);
        settle(1600ms);
        peer->send("card\r\n");
        QTRY_COMPARE(idle.count(), 1);
    }

    // Bytes nobody waits for are not hoarded, but the check view sees every one.
    void idleBytesAreNotHoarded()
    {
        openLink();
        QSignalSpy idle(link.get(), &SerialLink::idleBytesArrived);
        QByteArray line = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345678\r\n";
        for (int i = 0; i < 2000; ++i)
            peer->send(line);
        qsizetype shown = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (; !idle.isEmpty(); idle.removeFirst())
                                         shown += idle.first().at(0).toByteArray().size();
                                     return shown == line.size() * 2000;
                                 }()),
                                 10000);
        QVERIFY2(received(*link).size() <= 8192,
                 qPrintable(QString::number(received(*link).size())));
        QVERIFY(received(*link).endsWith(line));
    }

    // The reply of the last exchange stays whole for its caller.
    void longReplyIsKept()
    {
        openLink();
        const QByteArray reply = QByteArray(20000, 'x') + "\r";
        peer->answerAfter(5, {reply});
        QVERIFY(
            !link->sendWait(std::string_view("ZGET\r", 5), "\r", std::chrono::milliseconds{5000}));
        QCOMPARE(received(*link), reply);
        QSignalSpy idle(link.get(), &SerialLink::idleBytesArrived);
        peer->send(QByteArray(9000, 'y'));
        // Once every idle byte has been read, the reply must still be there whole.
        qsizetype idleBytes = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (; !idle.isEmpty(); idle.removeFirst())
                                         idleBytes += idle.first().at(0).toByteArray().size();
                                     return idleBytes == 9000;
                                 }()),
                                 10000);
        QVERIFY(received(*link).startsWith(reply));
    }
};

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "serial_link_test.moc"
