// A device server's host looked up and connected, on loopback: an accept, a refusal, a
// name through the resolver, and a stop while the lookup's thread still works (its late
// answer must reach no stage that is gone).

#include "link/host_connect.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using std::chrono::milliseconds;
using vantrel::HostConnect;
using vantrel::HostLookup;
using vantrel::PortOpenFailure;

class HostConnectTest : public QObject
{
    Q_OBJECT
private slots:
    void connects_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<int>("cause");
        QTest::newRow("an address that accepts")
            << QStringLiteral("127.0.0.1") << true << int(PortOpenFailure::Cause::None);
        QTest::newRow("a name that accepts")
            << QStringLiteral("localhost") << true << int(PortOpenFailure::Cause::None);
        QTest::newRow("nothing listens") << QStringLiteral("127.0.0.1") << false
                                         << int(PortOpenFailure::Cause::ConnectionRefused);
    }
    void connects()
    {
        QFETCH(QString, host);
        QFETCH(bool, listening);
        QFETCH(int, cause);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (!listening)
            server.close();
        QTcpSocket socket;
        HostConnect connecting(socket, host.toStdString(), port, milliseconds{3000});
        QSignalSpy ended(&connecting, &vantrel::OpenStage::ended);
        connecting.start();
        QVERIFY(connecting.hasEnded() || ended.wait(5000));
        QCOMPARE(int(connecting.failure().cause), cause);
        QCOMPARE(socket.state() == QAbstractSocket::ConnectedState, listening);
        if (listening)
            QVERIFY(connecting.connectTook() < milliseconds{3000});
        else
            QVERIFY(!connecting.failure().systemText.isEmpty());
    }

    void aStopEndsTheLookup()
    {
        auto stopped = std::make_unique<HostLookup>("localhost", milliseconds{3000});
        stopped->start();
        stopped->stop();
        QCOMPARE(stopped->failure().cause, PortOpenFailure::Cause::Stopped);
        // Gone before its thread answers: the answer must find nobody.
        stopped.reset();
        HostLookup later("localhost", milliseconds{3000});
        QSignalSpy ended(&later, &vantrel::OpenStage::ended);
        later.start();
        QVERIFY(ended.wait(5000));
        QVERIFY(later.succeeded());
        QVERIFY(!later.addresses().isEmpty());
    }

    void aLiteralNeedsNoLookup()
    {
        HostLookup literal("::1", milliseconds{3000});
        literal.start();
        QVERIFY(literal.succeeded());
        QCOMPARE(literal.addresses(), QList<QHostAddress>{QHostAddress(QStringLiteral("::1"))});
    }
};

QTEST_GUILESS_MAIN(HostConnectTest)
#include "host_connect_test.moc"
