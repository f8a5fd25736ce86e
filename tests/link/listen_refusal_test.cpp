// What a server that refused an open while we listened meant, judged from what was heard:
// each refusal's cause and the name it suggests, and an open taken when nothing refused it.

#include "link/listen_refusal.h"

#include <QtTest>

using vantrel::ListenHeard;
using vantrel::NetworkAddress;
using vantrel::PortOpenFailure;
using Cause = vantrel::PortOpenFailure::Cause;

namespace {

ListenHeard heardOn(NetworkAddress::Protocol protocol, bool tls)
{
    ListenHeard heard;
    heard.address.host = "10.0.0.7";
    heard.address.port = 4001;
    heard.address.protocol = protocol;
    heard.address.tls = tls;
    return heard;
}

} // namespace

Q_DECLARE_METATYPE(ListenHeard)

class ListenRefusalTest : public QObject
{
    Q_OBJECT
private slots:
    void refusals_data()
    {
        QTest::addColumn<ListenHeard>("heard");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("suggestedName");
        QTest::addColumn<QString>("serverText");

        const auto raw = NetworkAddress::Protocol::RawTcp;
        const auto rfc2217 = NetworkAddress::Protocol::Rfc2217;
        ListenHeard quiet = heardOn(raw, false);
        QTest::newRow("nothing said: taken")
            << quiet << false << int(Cause::None) << QString() << QString();

        ListenHeard inUse = heardOn(raw, false);
        inUse.text = "\r\nPort already in use\r\n";
        inUse.anyByteReceived = true;
        inUse.peerClosed = true;
        QTest::newRow("in use, then closed") << inUse << true << int(Cause::InUseByOtherClient)
                                             << QString() << QStringLiteral("Port already in use");

        ListenHeard words = heardOn(rfc2217, false);
        words.text = "go away\x01";
        words.anyByteReceived = true;
        words.peerClosed = true;
        QTest::newRow("other words, then closed")
            << words << true << int(Cause::ServerRefused) << QString() << QStringLiteral("go away");

        ListenHeard silentClose = heardOn(raw, false);
        silentClose.peerClosed = true;
        QTest::newRow("closed without a word, plain")
            << silentClose << true << int(Cause::ServerClosed)
            << QStringLiteral("tls://10.0.0.7:4001") << QString();

        ListenHeard tlsClose = heardOn(raw, true);
        tlsClose.peerClosed = true;
        QTest::newRow("closed after TLS began, no alert")
            << tlsClose << true << int(Cause::ClosedAfterTlsBegan) << QString() << QString();

        ListenHeard wantsCertificate = tlsClose;
        wantsCertificate.alert = QSsl::AlertType::CertificateRequired;
        QTest::newRow("certificate alert, none given")
            << wantsCertificate << true << int(Cause::ClientCertificateRequired) << QString()
            << QString();

        ListenHeard refusesCertificate = wantsCertificate;
        refusesCertificate.alert = QSsl::AlertType::UnknownCa;
        refusesCertificate.clientCertificateGiven = true;
        QTest::newRow("certificate alert, one given")
            << refusesCertificate << true << int(Cause::ClientCertificateRefused) << QString()
            << QString();

        ListenHeard otherAlert = tlsClose;
        otherAlert.alert = QSsl::AlertType::HandshakeFailure;
        QTest::newRow("another alert")
            << otherAlert << true << int(Cause::ClosedAfterTlsBegan) << QString() << QString();

        ListenHeard telnet = heardOn(raw, true);
        telnet.telnetOnRaw = true;
        telnet.anyByteReceived = true;
        QTest::newRow("telnet inside TLS on a raw name")
            << telnet << true << int(Cause::TelnetOnRawPort)
            << QStringLiteral("rfc2217+tls://10.0.0.7:4001") << QString();

        ListenHeard alertRecord = heardOn(rfc2217, false);
        // A TLS alert record: content type 21, version 3.1, length 2.
        alertRecord.text = QByteArray::fromHex("15030100020228");
        alertRecord.anyByteReceived = true;
        QTest::newRow("a TLS record on a plain name")
            << alertRecord << true << int(Cause::TlsOnPlainName)
            << QStringLiteral("rfc2217+tls://10.0.0.7:4001") << QString();
    }
    void refusals()
    {
        QFETCH(ListenHeard, heard);
        QFETCH(bool, refused);
        QFETCH(int, cause);
        QFETCH(QString, suggestedName);
        QFETCH(QString, serverText);
        const auto refusal = vantrel::refusalAfterListening(heard);
        QCOMPARE(refusal.has_value(), refused);
        if (!refusal)
            return;
        QCOMPARE(int(refusal->cause), cause);
        QCOMPARE(refusal->suggestedName, suggestedName);
        QCOMPARE(refusal->serverText, serverText);
    }

    void serverTextIsPrintableAndBounded()
    {
        QCOMPARE(vantrel::printableServerText("a\r\n\tb\x07"), QStringLiteral("a b"));
        const QString quoted = vantrel::printableServerText(QByteArray(300, 'x'));
        QCOMPARE(quoted, QString(200, QLatin1Char('x')) + QStringLiteral("..."));
    }
};

QTEST_GUILESS_MAIN(ListenRefusalTest)
#include "listen_refusal_test.moc"
