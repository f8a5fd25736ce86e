// What a server's close of an open line meant: in the system's words or the server's own,
// a TLS server's answer to the client certificate right after the open, and the hint a
// plain name gets when the close looks like a TLS server's.

#include "link/close_after_open.h"

#include <QtTest>

using vantrel::LineLoss;
using vantrel::ListenHeard;
using vantrel::NetworkAddress;
using Kind = vantrel::LineLoss::Kind;

Q_DECLARE_METATYPE(ListenHeard)

class CloseAfterOpenTest : public QObject
{
    Q_OBJECT
private slots:
    void losses_data()
    {
        QTest::addColumn<ListenHeard>("heard");
        QTest::addColumn<bool>("soonAfterOpen");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("suggestedName");
        ListenHeard plain;
        plain.address.host = "10.0.0.7";
        plain.address.port = 4001;
        ListenHeard spoke = plain;
        spoke.anyByteReceived = true;
        QTest::newRow("closed after the reader spoke")
            << spoke << true << int(Kind::ServerClosed) << QString();
        ListenHeard reset = spoke;
        reset.closeReason = QStringLiteral("Connection reset by peer");
        QTest::newRow("reset") << reset << false << int(Kind::System) << QString();
        QTest::newRow("closed on our first bytes, plain")
            << plain << false << int(Kind::ServerClosed) << QStringLiteral("tls://10.0.0.7:4001");
        ListenHeard tls = plain;
        tls.address.tls = true;
        QTest::newRow("closed right after TLS began")
            << tls << true << int(Kind::ClosedAfterTlsBegan) << QString();
        ListenHeard wanted = tls;
        wanted.alert = QSsl::AlertType::CertificateRequired;
        QTest::newRow("asked for a certificate")
            << wanted << true << int(Kind::ClientCertificateRequired) << QString();
        ListenHeard refused = wanted;
        refused.clientCertificateGiven = true;
        QTest::newRow("refused the certificate")
            << refused << true << int(Kind::ClientCertificateRefused) << QString();
        QTest::newRow("inside TLS, later") << tls << false << int(Kind::ServerClosed) << QString();
    }
    void losses()
    {
        QFETCH(ListenHeard, heard);
        QFETCH(bool, soonAfterOpen);
        QFETCH(int, kind);
        QFETCH(QString, suggestedName);
        const LineLoss loss = vantrel::lossOnClose(heard, soonAfterOpen);
        QCOMPARE(int(loss.kind), kind);
        QCOMPARE(loss.suggestedName, suggestedName);
        QCOMPARE(loss.device, QStringLiteral("10.0.0.7:4001"));
        QCOMPARE(loss.systemText, heard.closeReason);
    }
};

QTEST_GUILESS_MAIN(CloseAfterOpenTest)
#include "close_after_open_test.moc"
