// The TLS handshake stage against a loopback TLS server with the site's test certificates:
// a certificate taken, and each reason one is refused; a plain server silent to the hello,
// and one that answers it in clear text. No byte of a reader's is involved: the stage ends
// before any.

#include "common/loopback_tls.h"
#include "common/test_certificates.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using vantrel::LoadedTlsCredentials;
using vantrel::PortOpenFailure;
using vantrel::testing::TestCertificates;
using Cause = vantrel::PortOpenFailure::Cause;

namespace {

// How the test server answers the connection.
enum class Server { Tls, Silent, ClearText };

// A missing or unreadable file gives an empty list, on which first() must not be called; a null
// certificate comes back instead.
QSslCertificate certificateIn(const QString& file)
{
    const QList<QSslCertificate> found = QSslCertificate::fromPath(file);
    return found.isEmpty() ? QSslCertificate() : found.first();
}

} // namespace

// Needed for Server to be a column type in the test table, and placed at global scope because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(Server)

class TlsHandshakeTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first row. Every row looks up files through certificates_, so it has to
    // be filled here.
    void initTestCase() { MAKE_TEST_CERTIFICATES(certificates_); }

    // Each row pairs a server and the client's credentials with the one cause expected. The cause
    // travels as an int, so only Server needs registering as a column type. The plain servers
    // leave the certificate name empty, since they present none.
    void handshakes_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<QString>("serverCertificate");
        QTest::addColumn<bool>("trustTheSiteCa");
        QTest::addColumn<QString>("pinOf"); // the certificate file whose digest is pinned
        QTest::addColumn<int>("cause");
        QTest::newRow("the site's certificate")
            << Server::Tls << "server" << true << QString() << int(Cause::None);
        // A matching pin is enough by itself: no CA is loaded in this row, and the handshake must
        // still succeed.
        QTest::newRow("pinned, no CA")
            << Server::Tls << "server" << false << QStringLiteral("server.crt") << int(Cause::None);
        // The same certificate as in the row above, but with neither CA nor pin to support it.
        QTest::newRow("nobody vouches")
            << Server::Tls << "server" << false << QString() << int(Cause::CertificateUntrusted);
        QTest::newRow("expired") << Server::Tls << "expired" << true << QString()
                                 << int(Cause::CertificateExpired);
        QTest::newRow("not yet valid")
            << Server::Tls << "future" << true << QString() << int(Cause::CertificateNotYetValid);
        QTest::newRow("another host's") << Server::Tls << "otherhost" << true << QString()
                                        << int(Cause::CertificateNameMismatch);
        // A host given only in the common name does not count as a match, even when the site's CA
        // is trusted.
        QTest::newRow("the host only as common name")
            << Server::Tls << "commonname" << true << QString()
            << int(Cause::CertificateNameMismatch);
        // The CA is trusted and the server presents its proper certificate, yet the pin taken from
        // otherhost.crt must still refuse it: trust in the CA does not outweigh a pin.
        QTest::newRow("another pin")
            << Server::Tls << "server" << true << QStringLiteral("otherhost.crt")
            << int(Cause::CertificatePinMismatch);
        QTest::newRow("a plain server, silent")
            << Server::Silent << QString() << true << QString() << int(Cause::TlsNotSpoken);
        QTest::newRow("a plain server that answers in text")
            << Server::ClearText << QString() << true << QString() << int(Cause::TlsNotSpoken);
    }
    void handshakes()
    {
        QFETCH(Server, server);
        QFETCH(QString, serverCertificate);
        QFETCH(bool, trustTheSiteCa);
        QFETCH(QString, pinOf);
        QFETCH(int, cause);

        vantrel::testing::LoopbackTlsServer tlsServer;
        QTcpServer plainServer;
        // Holds the accepted sockets open until the row ends; dropping one would close the
        // connection, and the client would meet a close instead of silence. Declared after
        // plainServer so that the sockets are destroyed before the server that is their parent.
        std::vector<std::unique_ptr<QTcpSocket>> accepted;
        quint16 port = 0;
        if (server == Server::Tls) {
            QVERIFY(
                tlsServer.listen(certificates_->path(serverCertificate + QStringLiteral(".crt")),
                                 certificates_->path(serverCertificate + QStringLiteral(".key"))));
            port = tlsServer.port();
        } else {
            QVERIFY(plainServer.listen(QHostAddress::LocalHost));
            connect(&plainServer, &QTcpServer::newConnection, this, [&] {
                while (QTcpSocket* socket = plainServer.nextPendingConnection()) {
                    accepted.emplace_back(socket);
                    // The text goes out only when bytes from the client arrive, so it answers the
                    // hello and never precedes it. The silent server gets no handler and leaves
                    // the hello unanswered.
                    if (server == Server::ClearText)
                        connect(socket, &QTcpSocket::readyRead, socket,
                                [socket] { socket->write("login: \r\n"); });
                }
            });
            port = plainServer.serverPort();
        }

        LoadedTlsCredentials credentials;
        if (trustTheSiteCa)
            credentials.trusted = QSslCertificate::fromPath(certificates_->path("ca.crt"));
        // An empty pinOf leaves the pin unset. Otherwise the digest is computed from the file
        // itself, so the table holds no digests to keep in step with the certificates.
        if (!pinOf.isEmpty())
            credentials.pin = vantrel::certificateDigest(certificateIn(certificates_->path(pinOf)));

        QSslSocket socket;
        PortOpenFailure failure;
        QElapsedTimer clock;
        clock.start();
        // True here cannot mean that the handshake succeeded, since the rows that expect a refusal
        // must pass this line too. The outcome is read from failure and the socket below.
        QVERIFY(vantrel::testing::runTlsHandshake(socket, port, credentials, &failure));
        // A hello unanswered for the listening's bound (and 500 ms) is no TLS server's: it is
        // not waited for to the end of the connect time-out (3 s).
        if (server == Server::Silent)
            QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(int(failure.cause), cause);
        if (cause == int(Cause::None)) {
            QVERIFY(socket.isEncrypted());
        } else {
            // After a refusal the connection must be gone already, so that nothing can be sent
            // over it.
            QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
            if (cause == int(Cause::TlsNotSpoken))
                QCOMPARE(failure.suggestedName, QStringLiteral("tcp://127.0.0.1:%1").arg(port));
            else
                QVERIFY(!failure.certificate.subject.isEmpty());
        }
    }

private:
    std::unique_ptr<TestCertificates> certificates_;
};

QTEST_GUILESS_MAIN(TlsHandshakeTest)
#include "tls_handshake_test.moc"
