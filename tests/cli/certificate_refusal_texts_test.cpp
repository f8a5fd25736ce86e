// A device server's certificate refused, from the handshake against a loopback TLS server
// to the words the command line prints after the port's name: the certificate is judged
// on this side alone, whatever the server behind it, so each reason runs here without a
// device server or a process. Through a real ser2net, once per path:
// tests/integration/cli_tls_device_server_test.cpp.
#include "common/loopback_tls.h"
#include "common/test_certificates.h"
#include "texts/port_texts.h"

#include <QtTest>

#include <memory>

using vantrel::LoadedTlsCredentials;
using vantrel::PortOpenFailure;
using vantrel::TlsCredentials;
using vantrel::TlsCredentialsFailure;
using vantrel::testing::TestCertificates;

class CertificateRefusalTextsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestCertificates> certificates_;

private slots:
    void initTestCase() { MAKE_TEST_CERTIFICATES(certificates_); }

    // Row: the server's certificate and key files, the --ca file and the --pin given, the
    // words. {fp} is the server certificate's fingerprint, {pin} its pin, {chain} the
    // fingerprint of the certificate that heads the untrusted chain, {dir} the
    // certificates' folder, {port} the server's port.
    void refusals_data()
    {
        QTest::addColumn<QString>("serverCertificate");
        QTest::addColumn<QString>("serverKey");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("line");
        const QString ca = QStringLiteral("{dir}/ca.crt");
        const QString open = QStringLiteral("cannot open the port: 127.0.0.1:{port}: ");
        const QString untrusted =
            "the server's certificate is not trusted (subject \"localhost\", issuer \"Riverside "
            "test CA\", SHA-256 {fp}): if the server's owner confirms this fingerprint, trust it "
            "with --ca FILE (the CA's certificate, or the server's own) or --pin sha256:{fp}";
        QTest::newRow("untrusted (another CA)")
            << "server.crt"
            << "server.key"
            << "{dir}/client.crt" << QString() << open + untrusted;
        QTest::newRow("host name not in the certificate")
            << "otherhost.crt"
            << "otherhost.key" << ca << QString()
            << open + "the server's certificate is not made out to 127.0.0.1 (it names "
                      "gw-west.example): name the server as its certificate does, or have its "
                      "certificate made for 127.0.0.1";
        QTest::newRow("expired") << "expired.crt"
                                 << "expired.key" << ca << QString()
                                 << open + "the server's certificate expired on 2020-02-01 00:00 "
                                           "UTC: have it renewed on the server (or check this "
                                           "computer's clock)";
        QTest::newRow("another pin")
            << "server.crt"
            << "server.key" << QString() << "sha256:" + QString(64, '0')
            << open + "the server's certificate (SHA-256 {fp}) is not the one pinned (sha256:" +
                   QString(64, '0') +
                   "): another server, or a new certificate; ask the server's owner before pinning "
                   "it";
        QTest::newRow("pinned, but the CA given does not vouch") << "server.crt"
                                                                 << "server.key"
                                                                 << "{dir}/client.crt"
                                                                 << "{pin}" << open + untrusted;
        QTest::newRow("common name the host, alternative names not")
            << "commonname.crt"
            << "commonname.key" << ca << QString()
            << open + "the server's certificate is not made out to 127.0.0.1 (it names "
                      "other.example): name the server as its certificate does, or have its "
                      "certificate made for 127.0.0.1";
        // The pin offered is the server's own certificate's, the one a pin is checked
        // against, not the intermediate's.
        QTest::newRow("chain through an intermediate of an untrusted root")
            << "chained.crt"
            << "chained.key" << ca << QString()
            << open + "the server's certificate is not trusted (subject \"localhost\", issuer "
                      "\"Stray intermediate\", SHA-256 {chain}): if the server's owner confirms "
                      "this fingerprint, trust it with --ca FILE (the CA's certificate, or the "
                      "server's own) or --pin sha256:{chain}";
    }
    void refusals()
    {
        QFETCH(QString, serverCertificate);
        QFETCH(QString, serverKey);
        QFETCH(QString, caFile);
        QFETCH(QString, pin);
        QFETCH(QString, line);
        vantrel::testing::LoopbackTlsServer server;
        QVERIFY(
            server.listen(certificates_->path(serverCertificate), certificates_->path(serverKey)));
        const QString dir = QFileInfo(certificates_->path("ca.crt")).absolutePath();
        const QString serverPin = certificates_->serverPin();
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("{dir}"), dir)
                .replace(QLatin1String("{pin}"), serverPin)
                .replace(QLatin1String("{fp}"), serverPin.mid(7))
                .replace(QLatin1String("{chain}"),
                         certificates_->serverPin("chained-leaf.crt").mid(7))
                .replace(QLatin1String("{port}"), QString::number(server.port()));
        };
        // Loaded from the files as --ca and --pin name them.
        TlsCredentials given;
        given.caFile = fill(caFile).toStdString();
        given.pin = fill(pin).toStdString();
        TlsCredentialsFailure loadFailure;
        const LoadedTlsCredentials credentials = vantrel::loadTlsCredentials(given, &loadFailure);
        QVERIFY(!loadFailure);

        QSslSocket socket;
        PortOpenFailure failure;
        QVERIFY(vantrel::testing::runTlsHandshake(socket, server.port(), credentials, &failure));
        QCOMPARE(vantrel::texts::openFailure(failure), fill(line));
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }
};

QTEST_GUILESS_MAIN(CertificateRefusalTextsTest)
#include "certificate_refusal_texts_test.moc"
