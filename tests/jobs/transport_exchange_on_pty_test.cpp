// The awaited exchange over a real pseudo-terminal, against the simulated reader: replies
// that match, arrive in pieces, come late or never, and a port that vanishes mid-wait.
#include "common/processor_time.h"
#include "link/transport_exchange.h"
#include "reader_sim.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <memory>

using vantrel::ExchangeReply;
using vantrel::TransportExchange;
using vantrel::testing::processorSeconds;
using namespace std::chrono_literals;

namespace {

struct Bench
{
    explicit Bench(readersim::Faults faults = {}) : sim(std::move(faults)) {}

    QString path() const { return QString::fromStdString(sim.portPath()); }
    bool open()
    {
        link = std::make_unique<TransportExchange>(path());
        return QCoro::waitFor(link->open(0ms));
    }
    ExchangeReply exchange(const QByteArray& command, const QByteArray& expected, int timeoutMs)
    {
        return QCoro::waitFor(link->sendWait(command.toStdString(), expected.toStdString(),
                                             std::chrono::milliseconds{timeoutMs}));
    }
    // What arrived since the last exchange began, as the program reads it.
    QByteArray received() const { return QByteArray::fromStdString(link->received()); }

    readersim::ReaderSim sim;
    std::unique_ptr<TransportExchange> link;
};

} // namespace

// Every exchange here talks to the reader, so the port is open before the test begins. A
// machine without pseudo-terminals skips these tests rather than failing them.
#define START_OPEN(bench)                                                                          \
    do {                                                                                           \
        std::string why_;                                                                          \
        if (!(bench).sim.start(&why_))                                                             \
            QSKIP(qPrintable(QString::fromStdString("no pseudo-terminal: " + why_)));              \
        QVERIFY((bench).open());                                                                   \
    } while (false)

class TransportExchangeOnPtyTest : public QObject
{
    Q_OBJECT
private slots:
    void exchange_data()
    {
        QTest::addColumn<std::size_t>("pieceSize");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QByteArray>("rxText");

        QTest::newRow("acknowledged")
            << std::size_t{0} << false << QByteArray("ZBOR76543210\r") << QByteArray("ZBOR0\r")
            << 1000 << false << QByteArray("ZBOR0\r");
        QTest::newRow("acknowledgement in pieces")
            << std::size_t{2} << false << QByteArray("ZSAV\r") << QByteArray("ZSAV0\r") << 1000
            << false << QByteArray("ZSAV0\r");
        QTest::newRow("read-all reply ends at its CR")
            << std::size_t{7} << false << QByteArray("ZGET\r") << QByteArray("\r") << 5000 << false
            << QByteArray();
        QTest::newRow("never acknowledged") << std::size_t{0} << true << QByteArray("ZSAV\r")
                                            << QByteArray("ZSAV0\r") << 300 << true << QByteArray();
        QTest::newRow("wrong case never matches")
            << std::size_t{0} << false << QByteArray("ZSAV\r") << QByteArray("zsav0\r") << 300
            << true << QByteArray("ZSAV0\r");
    }
    void exchange()
    {
        QFETCH(std::size_t, pieceSize);
        QFETCH(bool, silent);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        QFETCH(int, timeoutMs);
        QFETCH(bool, timedOut);
        QFETCH(QByteArray, rxText);

        readersim::Faults faults;
        faults.replyPieceSize = pieceSize;
        faults.pieceGap = 20ms;
        if (silent)
            faults.silentKeys = {command.left(4).toStdString()};
        Bench b(faults);
        START_OPEN(b);
        QElapsedTimer clock;
        clock.start();
        const ExchangeReply reply = b.exchange(command, expected, timeoutMs);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(reply.timedOut, timedOut);
        QCOMPARE(b.sim.commands(), std::vector<std::string>{command.toStdString()});
        if (!rxText.isEmpty())
            QCOMPARE(b.received(), rxText);
        else if (!timedOut)
            QVERIFY(b.received().startsWith("ZVER") && b.received().contains('\r'));
        if (timedOut)
            QVERIFY2(elapsed >= timeoutMs - 1 && elapsed < timeoutMs + 500,
                     qPrintable(QString::number(elapsed)));
        else
            QVERIFY2(elapsed < timeoutMs, qPrintable(QString::number(elapsed)));
    }

    // A zero time-out only sends; the acknowledgement still arrives for whoever reads on.
    void zeroTimeoutDoesNotWait()
    {
        Bench b;
        START_OPEN(b);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!b.exchange("ZSAV\r", "ZSAV0\r", 0).timedOut);
        // Far below the 1 s a zero taken for "the default timeout" would wait, and far
        // above what a loaded machine needs for the write itself.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(b.received(), QByteArray("ZSAV0\r"));
    }

    // The reply comes after its wait gave up: it is still kept with what that exchange
    // received, and the next exchange starts from nothing.
    void lateReplyAfterTimeout()
    {
        readersim::Faults faults;
        faults.replyDelay = 300ms;
        Bench b(faults);
        START_OPEN(b);
        QVERIFY(b.exchange("ZBOR01234567\r", "ZBOR0\r", 100).timedOut);
        QTRY_COMPARE(b.received(), QByteArray("ZBOR0\r"));
        b.sim.setFaults({});
        QVERIFY(!b.exchange("ZSAV\r", "ZSAV0\r", 1000).timedOut);
        QCOMPARE(b.received(), QByteArray("ZSAV0\r"));
    }

    // The port disappears while a command waits: the wait ends well within its timeout
    // without burning the processor, and once the reader is back the next command works.
    void portVanishesDuringWait()
    {
        readersim::Faults faults;
        faults.silentKeys = {"ZGET"};
        Bench b(faults);
        START_OPEN(b);
        QTimer::singleShot(150ms, [&] { b.sim.vanish(); });
        const double cpuBefore = processorSeconds();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(b.exchange("ZGET\r", "\r", 5000).timedOut);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!b.link->isOpen());
        QVERIFY(b.link->lineLoss().has_value());
        QTest::qWait(300);
        const double cpu = processorSeconds() - cpuBefore;
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));

        QVERIFY(b.sim.reappear());
        b.sim.setFaults({});
        QVERIFY(QCoro::waitFor(b.link->open(0ms)));
        QVERIFY(!b.exchange("ZSAV\r", "ZSAV0\r", 1000).timedOut);
    }
};

QTEST_GUILESS_MAIN(TransportExchangeOnPtyTest)
#include "transport_exchange_on_pty_test.moc"
