// The exchange of the window's serial link against the simulated reader: replies that
// match, arrive in pieces, come late or never, and a port that vanishes mid-wait.
#include "common/processor_time.h"
#include "support/reader_bench.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

using vantrel::SerialLink;
using vantrel::testing::processorSeconds;
using namespace std::chrono_literals;

namespace {

struct Bench : vantrel::testing::ReaderBench
{
    using ReaderBench::ReaderBench;

    QString memo2() const { return get<QPlainTextEdit>("Memo2")->toPlainText(); }
    bool exchange(const QByteArray& command, const QByteArray& expected, int timeoutMs)
    {
        return link().sendWait(std::string_view(command.constData(), std::size_t(command.size())),
                               std::string_view(expected.constData(), std::size_t(expected.size())),
                               std::chrono::milliseconds{timeoutMs});
    }
};

// What arrived since the last exchange began, as the program reads it.
QByteArray received(const SerialLink& link)
{
    return QByteArray::fromStdString(link.received());
}

// Every exchange here talks to the reader, so the port is open before the test begins.
#define START_OPEN(bench)                                                                          \
    do {                                                                                           \
        START_READER_BENCH(bench);                                                                 \
        QVERIFY((bench).link().openSelectedPort((bench).path()));                                  \
    } while (false)

} // namespace

class LinkExchangeTest : public QObject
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
        QCOMPARE(b.exchange(command, expected, timeoutMs), timedOut);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(b.sim.commands(), std::vector<std::string>{command.toStdString()});
        if (!rxText.isEmpty())
            QCOMPARE(received(b.link()), rxText);
        else if (!timedOut)
            QVERIFY(received(b.link()).startsWith("ZVER") && received(b.link()).contains('\r'));
        if (timedOut)
            QVERIFY2(elapsed >= timeoutMs - 1 && elapsed < timeoutMs + 500,
                     qPrintable(QString::number(elapsed)));
        else
            QVERIFY2(elapsed < timeoutMs, qPrintable(QString::number(elapsed)));
    }

    void zeroTimeoutDoesNotWait()
    {
        Bench b;
        START_OPEN(b);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!b.exchange("ZSAV\r", "ZSAV0\r", 0));
        // Far below the 1 s a zero taken for "the default timeout" would wait, and far
        // above what a loaded machine needs for the write itself.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        // Nobody waits for the acknowledgement: it is the check view's.
        QTRY_COMPARE(b.memo2(), QStringLiteral("ZSAV0\n"));
        QCOMPARE(received(b.link()), QByteArray("ZSAV0\r"));
    }

    // The reply comes after its wait gave up: it completes the old expected text, and only
    // what follows it reaches the check view.
    void lateReplyAfterTimeout()
    {
        readersim::Faults faults;
        faults.replyDelay = 300ms;
        Bench b(faults);
        START_OPEN(b);
        QVERIFY(b.exchange("ZBOR01234567\r", "ZBOR0\r", 100));
        QTRY_COMPARE(received(b.link()), QByteArray("ZBOR0\r"));
        QCOMPARE(b.memo2(), QString());
        b.sim.send("04 A1\r\n");
        QTRY_COMPARE(b.memo2(), QStringLiteral("04 A1\n"));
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
        QVERIFY(b.exchange("ZGET\r", "\r", 5000));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!b.link().isOpen());
        QTest::qWait(300);
        const double cpu = processorSeconds() - cpuBefore;
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));

        QVERIFY(b.sim.reappear());
        b.sim.setFaults({});
        QVERIFY(b.link().openSelectedPort(b.path()));
        QVERIFY(!b.exchange("ZSAV\r", "ZSAV0\r", 1000));
    }
};

QTEST_MAIN(LinkExchangeTest)
#include "link_exchange_test.moc"
