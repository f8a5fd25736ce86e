// The network port names a technician types: scheme (plain or inside TLS), host (name,
// IPv4 or bracketed IPv6) and port; anything else is not a network port.
#include "core/port_address.h"

#include <QtTest>

using vantrel::NetworkAddress;
using vantrel::NetworkNameProblem;
using Kind = NetworkNameProblem::Kind;

// Test data columns keep their values as QVariant, so both enums must be registered before
// addColumn and QFETCH can use them. The macro belongs at global scope, outside a namespace.
Q_DECLARE_METATYPE(NetworkAddress::Protocol)
Q_DECLARE_METATYPE(NetworkNameProblem::Kind)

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
        QTest::newRow("raw, IPv4") << "tcp://192.168.1.20:4001" << true << true << raw
                                   << "192.168.1.20" << 4001 << "192.168.1.20:4001";
        QTest::newRow("rfc2217, name") << "rfc2217://door12.example:7001" << true << true << rfc
                                       << "door12.example" << 7001 << "door12.example:7001";
        QTest::newRow("scheme in capitals")
            << "RFC2217://localhost:1" << true << true << rfc << "localhost" << 1 << "localhost:1";
        // The host is kept without its brackets, and hostAndPort() puts them back so that the
        // colon before the port stays distinct. 65535 is the highest port.
        QTest::newRow("bracketed IPv6")
            << "tcp://[::1]:65535" << true << true << raw << "::1" << 65535 << "[::1]:65535";
        // Six groups plus an IPv4 tail, which stands for two, make the full eight. The address
        // stays as typed: the zeros are not shortened to a double colon.
        QTest::newRow("full IPv6 with IPv4 tail")
            << "tcp://[2001:db8:0:0:0:0:192.0.2.1]:4001" << true << true << raw
            << "2001:db8:0:0:0:0:192.0.2.1" << 4001 << "[2001:db8:0:0:0:0:192.0.2.1]:4001";
        QTest::newRow("leading zeros in the port")
            << "tcp://door12:0080" << true << true << raw << "door12" << 80 << "door12:80";
        QTest::newRow("no port") << "tcp://door12" << true << false << raw << "" << 0 << "";
        QTest::newRow("port 0") << "tcp://door12:0" << true << false << raw << "" << 0 << "";
        // One past the range: 65536 would wrap to 0 in 16 bits, so it has to be refused before
        // such a narrowing.
        QTest::newRow("port too big")
            << "tcp://door12:65536" << true << false << raw << "" << 0 << "";
        QTest::newRow("no host") << "rfc2217://:7001" << true << false << raw << "" << 0 << "";
        // Without brackets nothing tells whether 7001 is the port or the last group of the
        // address, so the name is refused rather than guessed.
        QTest::newRow("IPv6 without brackets")
            << "tcp://::1:7001" << true << false << raw << "" << 0 << "";
        QTest::newRow("a path after the port")
            << "tcp://door12:7001/x" << true << false << raw << "" << 0 << "";
        QTest::newRow("a serial port") << "/dev/ttyUSB0" << false << false << raw << "" << 0 << "";
        QTest::newRow("a Windows port") << "COM3" << false << false << raw << "" << 0 << "";
        QTest::newRow("raw inside TLS") << "tls://gw-east.example:7004" << true << true << raw
                                        << "gw-east.example" << 7004 << "gw-east.example:7004";
        QTest::newRow("rfc2217 inside TLS") << "Rfc2217+TLS://[fd00::17]:7004" << true << true
                                            << rfc << "fd00::17" << 7004 << "[fd00::17]:7004";
        QTest::newRow("TLS without a port")
            << "rfc2217+tls://gw-east" << true << false << raw << "" << 0 << "";
        // The part before the plus sign is the protocol. Turned round, the scheme is not
        // recognised, so even network is false.
        QTest::newRow("TLS the other way round")
            << "tls+rfc2217://gw-east:7004" << false << false << raw << "" << 0 << "";
        QTest::newRow("another scheme")
            << "telnet://door12:23" << false << false << raw << "" << 0 << "";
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
        // Both outcomes are compared before the early return, so a malformed name that parses is
        // caught too. After the return the optional is known to hold a value.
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

    // Each way a network name can be malformed, with the part at fault as typed.
    void namesWhatIsWrong_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("port too big") << "tcp://127.0.0.1:65536" << Kind::PortOutOfRange << "65536";
        // Twenty digits exceed even 64 bits. The fault must still be the range, not a failed
        // conversion reported as PortNotNumber.
        QTest::newRow("port far too big") << "tcp://127.0.0.1:99999999999999999999"
                                          << Kind::PortOutOfRange << "99999999999999999999";
        QTest::newRow("port 0") << "rfc2217://127.0.0.1:0" << Kind::PortOutOfRange << "0";
        QTest::newRow("no port") << "tcp://127.0.0.1" << Kind::NoPort << "";
        QTest::newRow("a colon, no port") << "tcp://127.0.0.1:" << Kind::NoPort << "";
        QTest::newRow("IPv6, no port") << "tcp://[::1]" << Kind::NoPort << "";
        QTest::newRow("a path, no port") << "tcp://door12/x" << Kind::NoPort << "";
        QTest::newRow("port not a number") << "tcp://door12:70a1" << Kind::PortNotNumber << "70a1";
        // A sign is not a digit, so -1 is judged as text, not as a number below the range.
        QTest::newRow("negative port") << "tcp://door12:-1" << Kind::PortNotNumber << "-1";
        QTest::newRow("a path after the port")
            << "tcp://127.0.0.1:7001/dev/ttyS0" << Kind::TextAfterPort << "/dev/ttyS0";
        QTest::newRow("a slash after the port")
            << "tcp://127.0.0.1:7001/" << Kind::TextAfterPort << "/";
        QTest::newRow("a query after the port")
            << "rfc2217://door12:7001?baud=9600" << Kind::TextAfterPort << "?baud=9600";
        QTest::newRow("a path after an IPv6 port")
            << "tcp://[::1]:7001/x" << Kind::TextAfterPort << "/x";
        QTest::newRow("not hex in brackets") << "tcp://[zz::1]:7001" << Kind::BadIpv6 << "zz::1";
        // A double colon may stand once: with two, the number of zero groups in each is undecided.
        QTest::newRow("two gaps in brackets")
            << "tcp://[1::2::3]:7001" << Kind::BadIpv6 << "1::2::3";
        QTest::newRow("nine groups")
            << "tcp://[1:2:3:4:5:6:7:8:9]:7001" << Kind::BadIpv6 << "1:2:3:4:5:6:7:8:9";
        QTest::newRow("empty brackets") << "tcp://[]:7001" << Kind::BadIpv6 << "";
        QTest::newRow("bracket left open") << "tcp://[::1:7001" << Kind::UnclosedBracket << "";
        QTest::newRow("IPv6 without brackets")
            << "tcp://::1:7001" << Kind::Ipv6NeedsBrackets << "::1:7001";
        QTest::newRow("no host") << "rfc2217://:7001" << Kind::NoHost << "";
        QTest::newRow("nothing after the scheme") << "tcp://" << Kind::NoHost << "";
        QTest::newRow("a user before the host")
            << "tcp://admin@door12:7001" << Kind::BadHost << "admin@door12";
        QTest::newRow("a blank in the host") << "tcp://door 12:7001" << Kind::BadHost << "door 12";
        // A host of digits and dots is held to the IPv4 rules instead of passing as a name: four
        // parts, each at most 255.
        QTest::newRow("IPv4 out of range")
            << "tcp://300.0.0.1:7001" << Kind::BadHost << "300.0.0.1";
        QTest::newRow("IPv4 with three parts") << "tcp://10.0.1:7001" << Kind::BadHost << "10.0.1";
        QTest::newRow("another scheme")
            << "telnet://door12:23" << Kind::UnknownScheme << "telnet://";
        QTest::newRow("scheme misspelt")
            << "rfc2271://door12:7001" << Kind::UnknownScheme << "rfc2271://";
    }
    void namesWhatIsWrong()
    {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QVERIFY(vantrel::looksLikeNetworkPortName(name.toStdString()));
        const auto checked = vantrel::checkNetworkPortName(name.toStdString());
        // get_if gives null when the result holds something other than a problem; QVERIFY then
        // leaves the function before the pointer is used.
        const auto* problem = std::get_if<NetworkNameProblem>(&checked);
        QVERIFY(problem);
        QCOMPARE(problem->kind, kind);
        QCOMPARE(QString::fromStdString(problem->text), text);
        QVERIFY(!vantrel::parseNetworkPortName(name.toStdString()));
    }
};

// Runs the slots without a QCoreApplication, so a test added here that needs an event loop would
// need another main.
QTEST_APPLESS_MAIN(PortAddressTest)
#include "port_address_test.moc"
