// Many awaited opens on one thread, as a jobs thread carries many doors: every open
// progresses while the others wait, none inside another's event loop. A timer samples the
// thread's loop level throughout, and each open's end records where it resumed: with an
// open that waited inside itself, each later open nested one loop deeper and the first
// could end only after the last.

#include "link/transport_exchange.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

using vantrel::PortOpenFailure;
using vantrel::TransportExchange;
using Cause = vantrel::PortOpenFailure::Cause;

namespace {

constexpr int kOpens = 200;

struct OpenEnd
{
    bool done = false;
    bool opened = false;
    Cause cause = Cause::None;
    int loopLevel = 0;
    qint64 endedAt = 0;
};

QCoro::Task<> openAndSend(TransportExchange* link, QByteArray bytes, bool* sent)
{
    const bool opened = co_await link->open(std::chrono::milliseconds{0});
    if (opened)
        co_await link->sendWait(bytes.toStdString(), {}, std::chrono::milliseconds{0});
    *sent = link->isOpen();
}

QCoro::Task<> openAndRecord(TransportExchange* link, OpenEnd* end, const QElapsedTimer* clock)
{
    end->opened = co_await link->open(std::chrono::milliseconds{0});
    end->cause = link->openFailure().cause;
    end->loopLevel = QThread::currentThread()->loopLevel();
    end->endedAt = clock->elapsed();
    end->done = true;
}

// Accepts every connection and never says a word: each open waits its whole listening,
// negotiation or handshake.
class SilentServer : public QObject
{
public:
    SilentServer()
    {
        // All the connects come at once: a short backlog would drop some, and their
        // retries a second later would time the kernel, not the opens.
        server_.setListenBacklogSize(2 * kOpens);
        server_.setMaxPendingConnections(2 * kOpens);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                accepted_.emplace_back(socket);
        });
    }
    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server_.serverPort(); }
    void close() { server_.close(); }

private:
    QTcpServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> accepted_;
};

} // namespace

class TransportExchangeManyOpensTest : public QObject
{
    Q_OBJECT
private slots:
    void opensInFlightOnOneThread_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("serverListens");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("cause");
        // One open's own time: the exchange's two settling pauses and what the scheme
        // waits for from a silent server.
        QTest::addColumn<int>("oneOpenMs");
        QTest::newRow("tcp://, the raw listening")
            << QStringLiteral("tcp://") << true << true << int(Cause::None) << 200 + 100;
        QTest::newRow("rfc2217://, no agreement within the connect time-out")
            << QStringLiteral("rfc2217://") << true << false << int(Cause::NotRfc2217Server)
            << 200 + 3000;
        QTest::newRow("tls://, the listening and a hello unanswered")
            << QStringLiteral("tls://") << true << false << int(Cause::TlsNotSpoken)
            << 200 + 1000 + 1500;
        QTest::newRow("tcp://, nothing listens")
            << QStringLiteral("tcp://") << false << false << int(Cause::ConnectionRefused) << 200;
    }
    void opensInFlightOnOneThread()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, serverListens);
        QFETCH(bool, opens);
        QFETCH(int, cause);
        QFETCH(int, oneOpenMs);
        SilentServer server;
        QVERIFY(server.listen());
        const QString name = scheme + QStringLiteral("127.0.0.1:%1").arg(server.port());
        if (!serverListens)
            server.close();

        std::vector<std::unique_ptr<TransportExchange>> links;
        std::vector<OpenEnd> ends(kOpens);
        std::vector<QCoro::Task<>> opening;
        QEventLoop loop;
        int deepestLoop = 0;
        QTimer sampler;
        sampler.setInterval(5);
        connect(&sampler, &QTimer::timeout, this, [&deepestLoop] {
            deepestLoop = std::max(deepestLoop, QThread::currentThread()->loopLevel());
        });
        QTimer finished;
        finished.setInterval(10);
        connect(&finished, &QTimer::timeout, &loop, [&] {
            if (std::all_of(ends.begin(), ends.end(), [](const OpenEnd& end) { return end.done; }))
                loop.quit();
        });
        QTimer::singleShot(std::chrono::seconds{120}, &loop, &QEventLoop::quit);

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kOpens; ++i) {
            links.push_back(std::make_unique<TransportExchange>(name));
            opening.push_back(openAndRecord(links.back().get(), &ends[std::size_t(i)], &clock));
        }
        const qint64 allStarted = clock.elapsed();
        sampler.start();
        finished.start();
        loop.exec();
        const qint64 allEnded = clock.elapsed();

        int done = 0;
        int deepestEnd = 0;
        qint64 firstEnd = allEnded;
        for (const OpenEnd& end : ends) {
            done += end.done ? 1 : 0;
            deepestEnd = std::max(deepestEnd, end.loopLevel);
            firstEnd = std::min(firstEnd, end.endedAt);
        }
        qInfo("%d opens of %s: all started in %lld ms, first ended at %lld ms, all at %lld ms "
              "(one open: %d ms); deepest loop %d, deepest at an open's end %d",
              kOpens, qPrintable(scheme), allStarted, firstEnd, allEnded, oneOpenMs, deepestLoop,
              deepestEnd);
        QCOMPARE(done, kOpens);
        for (const OpenEnd& end : ends) {
            QCOMPARE(end.opened, opens);
            QCOMPARE(int(end.cause), cause);
        }
        // Only the test's own loop ever ran: no open waited inside another's.
        QCOMPARE(deepestEnd, 1);
        QCOMPARE(deepestLoop, 1);
        // In flight together: the whole lot takes about one open's time, where one after
        // the other would take kOpens of them. The margin is for a loaded machine.
        QVERIFY2(allEnded < 3 * oneOpenMs + 5000,
                 qPrintable(QStringLiteral("%1 ms for %2 opens").arg(allEnded).arg(kOpens)));
    }

    // A job's close returns at once, in the loop the job runs in, and what it queued
    // still reaches the server, even once the exchange is gone.
    void aCloseLeavesQueuedBytesToGoOut()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        std::unique_ptr<QTcpSocket> accepted;
        QByteArray received;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            accepted.reset(server.nextPendingConnection());
            // Taken in only later, so that the bytes wait in the client's buffer at the
            // close.
            accepted->setReadBufferSize(1);
        });
        auto link = std::make_unique<TransportExchange>(
            QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()));
        const QByteArray bytes(qsizetype(16) * 1024 * 1024, 'r');
        bool sent = false;
        QCoro::Task<> sending = openAndSend(link.get(), bytes, &sent);
        QTRY_VERIFY_WITH_TIMEOUT(sent, 10000);
        QVERIFY2(!link->allWritten(), "the bytes left before the close: nothing to drain");
        // A close that waited would run the loop inside itself, and the sampler with it.
        const int levelAtClose = QThread::currentThread()->loopLevel();
        int deepestInClose = levelAtClose;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&deepestInClose] {
            deepestInClose = std::max(deepestInClose, QThread::currentThread()->loopLevel());
        });
        sampler.start(0);
        link->close();
        link.reset();
        sampler.stop();
        QCOMPARE(deepestInClose, levelAtClose);
        QVERIFY(accepted);
        accepted->setReadBufferSize(0);
        connect(accepted.get(), &QTcpSocket::readyRead, this,
                [&] { received += accepted->readAll(); });
        received += accepted->readAll();
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), bytes.size(), 10000);
    }
};

QTEST_GUILESS_MAIN(TransportExchangeManyOpensTest)
#include "transport_exchange_many_opens_test.moc"
