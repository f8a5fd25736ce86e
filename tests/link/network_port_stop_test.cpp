// A stop ends a network open at whatever step it waits, and the open says it was stopped
// (not a refusal of the server's): inside TLS while the handshake waits, in the clear while
// the RFC 2217 negotiation waits.

#include "link/network_port.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using vantrel::NetworkPort;
using vantrel::PortOpenFailure;

class NetworkPortStopTest : public QObject
{
    Q_OBJECT
private slots:
    void stopWhileTheServerIsSilent_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("tls, in the handshake") << QStringLiteral("tls://");
        QTest::newRow("rfc2217+tls, in the handshake") << QStringLiteral("rfc2217+tls://");
        QTest::newRow("rfc2217, in the negotiation") << QStringLiteral("rfc2217://");
    }
    void stopWhileTheServerIsSilent()
    {
        QFETCH(QString, scheme);
        // A server that reads what comes and never answers: the open waits on it.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        NetworkPort port;
        std::vector<std::unique_ptr<QTcpSocket>> accepted;
        QByteArray received;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                accepted.emplace_back(socket);
                connect(socket, &QTcpSocket::readyRead, this, [&received, socket, &port] {
                    received += socket->readAll();
                    // The client's first bytes (its hello, or its telnet opening) are
                    // here: the open now waits for the answer, and is stopped there.
                    port.abortOpen();
                });
            }
        });
        port.setDeviceName(scheme + QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        QVERIFY(!QCoro::waitFor(port.openAsync()));
        QVERIFY2(!received.isEmpty(), "the open was stopped before it sent anything");
        QCOMPARE(port.openFailure().cause, PortOpenFailure::Cause::Stopped);
        QVERIFY(!port.isOpen());
    }
};

QTEST_GUILESS_MAIN(NetworkPortStopTest)
#include "network_port_stop_test.moc"
