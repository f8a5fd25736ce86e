// The network port names a technician types: scheme (plain or inside TLS), host (name,
// IPv4 or bracketed IPv6) and port; anything else is not a network port.
#include "core/port_address.h"

#include <QtTest>

using vantrel::NetworkAddress;

Q_DECLARE_METATYPE(NetworkAddress::Protocol)

class PortAddressTest : public QObject
{
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("network");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<NetworkAddress::Protocol>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("hostAndPort");
        const auto raw = NetworkAddress::Protocol::RawTcp;
        const auto rfc = NetworkAddress::Protocol::Rfc2217;
        QTest::newRow("raw, IPv4") << "tcp://192.168.1.20:4001" << true << true << raw << "192.168.1.20" << 4001
                                   << "192.168.1.20:4001";
        QTest::newRow("rfc2217, name") << "rfc2217://door12.example:7001" << true << true << rfc << "door12.example"
                                       << 7001 << "door12.example:7001";
        QTest::newRow("scheme in capitals") << "RFC2217://localhost:1" << true << true << rfc << "localhost" << 1
                                            << "localhost:1";
        QTest::newRow("bracketed IPv6") << "tcp://[::1]:65535" << true << true << raw << "::1" << 65535 << "[::1]:65535";
        QTest::newRow("no port") << "tcp://door12" << true << false << raw << "" << 0 << "";
        QTest::newRow("port 0") << "tcp://door12:0" << true << false << raw << "" << 0 << "";
        QTest::newRow("port too big") << "tcp://door12:65536" << true << false << raw << "" << 0 << "";
        QTest::newRow("no host") << "rfc2217://:7001" << true << false << raw << "" << 0 << "";
        QTest::newRow("IPv6 without brackets") << "tcp://::1:7001" << true << false << raw << "" << 0 << "";
        QTest::newRow("a path after the port") << "tcp://door12:7001/x" << true << false << raw << "" << 0 << "";
        QTest::newRow("a serial port") << "/dev/ttyUSB0" << false << false << raw << "" << 0 << "";
        QTest::newRow("a Windows port") << "COM3" << false << false << raw << "" << 0 << "";
        QTest::newRow("raw inside TLS") << "tls://gw-east.example:7004" << true << true << raw << "gw-east.example"
                                        << 7004 << "gw-east.example:7004";
        QTest::newRow("rfc2217 inside TLS") << "Rfc2217+TLS://[fd00::17]:7004" << true << true << rfc << "fd00::17"
                                            << 7004 << "[fd00::17]:7004";
        QTest::newRow("TLS without a port") << "rfc2217+tls://gw-east" << true << false << raw << "" << 0 << "";
        QTest::newRow("TLS the other way round") << "tls+rfc2217://gw-east:7004" << false << false << raw << ""
                                                 << 0 << "";
        QTest::newRow("another scheme") << "telnet://door12:23" << false << false << raw << "" << 0 << "";
    }
    void parses()
    {
        QFETCH(QString, name);
        QFETCH(bool, network);
        QFETCH(bool, valid);
        QFETCH(NetworkAddress::Protocol, protocol);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, hostAndPort);
        QCOMPARE(vantrel::isNetworkPortName(name.toStdString()), network);
        const auto address = vantrel::parseNetworkPortName(name.toStdString());
        QCOMPARE(address.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(address->protocol, protocol);
        QCOMPARE(QString::fromStdString(address->host), host);
        QCOMPARE(int(address->port), port);
        QCOMPARE(QString::fromStdString(address->hostAndPort()), hostAndPort);
        // The scheme written back is the one typed, in small letters.
        QVERIFY(name.toLower().startsWith(QString::fromStdString(address->scheme())));
        QCOMPARE(address->tls, name.toLower().contains(QLatin1String("tls://")));
    }
};

QTEST_APPLESS_MAIN(PortAddressTest)
#include "port_address_test.moc"
