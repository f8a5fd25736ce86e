// The listening before a TLS hello: how long it listens on a path (a first contact, a
// known round trip, a path too slow to tell), and how a server that speaks first, or
// closes, ends it before any hello is sent.

#include "link/round_trips.h"
#include "link/tls_listen.h"

#include <QSignalSpy>
#include <QtTest>

using std::chrono::milliseconds;
using vantrel::NetworkAddress;
using vantrel::PortOpenFailure;
using vantrel::TlsListen;

namespace {

// The host lies in a range reserved for documentation, and no test connects to it: what the server
// says or does is handed to the stage directly. The tests of the stage use different ports because
// round trips are remembered under host and port, and one test's value could otherwise change
// another's bound.
NetworkAddress tlsAddress(quint16 port, NetworkAddress::Protocol protocol)
{
    NetworkAddress address;
    address.host = "192.0.2.9";
    address.port = port;
    address.protocol = protocol;
    address.tls = true;
    return address;
}

} // namespace

class TlsListenTest : public QObject
{
    Q_OBJECT
private slots:
    // The expected bounds fit twice the larger of the known round trip and the connect time, with
    // a floor of 1000 ms on a first contact and 100 ms on a known path. Above 3000 ms there is no
    // bound.
    void bound_data()
    {
        QTest::addColumn<int>("known"); // -1: a first contact
        QTest::addColumn<int>("connectTook");
        QTest::addColumn<int>("bound"); // -1: too slow to tell
        QTest::newRow("first contact, quick connect") << -1 << 5 << 1000;
        QTest::newRow("first contact, slow connect") << -1 << 700 << 1400;
        // Twice 1600 is 3200, past the 3000 limit, so no bound is expected.
        QTest::newRow("first contact, too slow") << -1 << 1600 << -1;
        QTest::newRow("known quick path") << 10 << 2 << 100;
        QTest::newRow("known path of 300 ms") << 300 << 2 << 600;
        // The slower of the two measurements counts: 400 against 10, doubled to 800.
        QTest::newRow("connect slower than known") << 10 << 400 << 800;
        // The limit itself still passes: 1500 doubled is exactly 3000, while 1501 in the next row
        // gives 3002 and no bound.
        QTest::newRow("known path at the limit") << 1500 << 2 << 3000;
        QTest::newRow("known path beyond it") << 1501 << 2 << -1;
    }
    void bound()
    {
        QFETCH(int, known);
        QFETCH(int, connectTook);
        QFETCH(int, bound);
        // The table's -1 becomes an empty optional, which is how a first contact is told from a
        // very short known round trip.
        const auto listened = vantrel::tlsListenBound(
            known < 0 ? std::nullopt : std::optional<milliseconds>(milliseconds{known}),
            milliseconds{connectTook});
        QCOMPARE(listened.has_value(), bound >= 0);
        if (listened)
            QCOMPARE(int(listened->count()), bound);
    }

    void tooSlowAPathSendsNothing()
    {
        const NetworkAddress address = tlsAddress(7001, NetworkAddress::Protocol::RawTcp);
        // Has to be stored before the stage starts. Doubled, 2000 ms makes 4000, beyond the 3000
        // limit, although the connect below took only 3 ms.
        vantrel::rememberRoundTrip(address.hostAndPort(), milliseconds{2000});
        TlsListen listening(address, milliseconds{3});
        listening.start();
        // Checked without running the event loop: the stage must end inside start() instead of
        // listening first.
        QVERIFY(listening.hasEnded());
        QCOMPARE(listening.failure().cause, PortOpenFailure::Cause::TlsUndecidable);
        // The failure reports the remembered round trip that ruled the path out, not the 3 ms
        // connect.
        QCOMPARE(listening.failure().roundTrip, milliseconds{2000});
    }

    void silenceLetsTheHelloGo()
    {
        const NetworkAddress address = tlsAddress(7002, NetworkAddress::Protocol::RawTcp);
        vantrel::rememberRoundTrip(address.hostAndPort(), milliseconds{20});
        TlsListen listening(address, milliseconds{1});
        // Attached before start(), so that the signal cannot be missed.
        QSignalSpy ended(&listening, &vantrel::OpenStage::ended);
        listening.start();
        // Twice 20 ms is 40, raised to the 100 ms floor of a known path. The 5 s wait below is
        // only a margin for a loaded machine.
        QCOMPARE(listening.bound(), milliseconds{100});
        QVERIFY(ended.wait(5000));
        QVERIFY(listening.succeeded());
    }

    void aServerThatSpeaksFirst_data()
    {
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("suggestedName");
        QTest::addColumn<QString>("serverText");
        QTest::newRow("telnet negotiation on tls://")
            << QByteArray::fromHex("fffb03fffb01") << int(NetworkAddress::Protocol::RawTcp)
            << QStringLiteral("rfc2217://192.0.2.9:7003") << QString();
        QTest::newRow("a banner on rfc2217+tls://")
            << QByteArray("ser2net port 7003\r\n") << int(NetworkAddress::Protocol::Rfc2217)
            << QStringLiteral("rfc2217://192.0.2.9:7003") << QStringLiteral("ser2net port 7003");
        QTest::newRow("a banner on tls://")
            << QByteArray("welcome\n") << int(NetworkAddress::Protocol::RawTcp)
            << QStringLiteral("tcp://192.0.2.9:7003") << QStringLiteral("welcome");
    }
    void aServerThatSpeaksFirst()
    {
        QFETCH(QByteArray, said);
        QFETCH(int, protocol);
        QFETCH(QString, suggestedName);
        QFETCH(QString, serverText);
        // Nothing is remembered for this port, so the bound is that of a first contact, 1000 ms,
        // and the stage is still listening when the bytes come.
        TlsListen listening(tlsAddress(7003, NetworkAddress::Protocol(protocol)), milliseconds{1});
        listening.start();
        listening.heardBytes(said);
        // The first bytes heard must end the stage within the call, with no turn of the event loop
        // between.
        QVERIFY(listening.hasEnded());
        QCOMPARE(listening.failure().cause, PortOpenFailure::Cause::TlsNotSpoken);
        QCOMPARE(listening.failure().suggestedName, suggestedName);
        QCOMPARE(listening.failure().serverText, serverText);
    }

    void aCloseEndsIt()
    {
        TlsListen listening(tlsAddress(7004, NetworkAddress::Protocol::RawTcp), milliseconds{1});
        listening.start();
        // The system's own wording is handed in with the close and must come out unchanged in the
        // failure.
        listening.heardClose(QStringLiteral("Connection reset by peer"));
        QCOMPARE(listening.failure().cause, PortOpenFailure::Cause::ServerClosed);
        QCOMPARE(listening.failure().systemText, QStringLiteral("Connection reset by peer"));
    }
};

QTEST_GUILESS_MAIN(TlsListenTest)
#include "tls_listen_test.moc"
