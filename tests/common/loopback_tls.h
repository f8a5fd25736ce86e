#pragma once
// A TLS server on the loopback for one test, and the handshake of a TLS open against a
// server there: the server's certificate checked as a port's open checks it, without the
// device server, the reader or the listening before the hello.

#include "link/tls_handshake.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <vector>

namespace vantrel::testing {

// Presents a certificate (a PEM file that may hold its intermediates after it) with its
// key, and keeps every connection it accepts.
class LoopbackTlsServer : public QObject
{
public:
    bool listen(const QString& certificateFile, const QString& keyFile)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(QSslCertificate::fromPath(certificateFile));
        QFile key(keyFile);
        if (!key.open(QIODevice::ReadOnly))
            return false;
        configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(configuration);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                accepted_.emplace_back(socket);
        });
        return server_.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QSslServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> accepted_;
};

// Connects `socket` to 127.0.0.1:`port` and runs a TLS open's handshake on it with
// `credentials`; how it failed (cause None: the server was taken), with the port's
// address in it as a port's open gives it. False when the connection or the handshake
// did not end in time.
inline bool runTlsHandshake(QSslSocket& socket, quint16 port,
                            const LoadedTlsCredentials& credentials, PortOpenFailure* failure)
{
    QSignalSpy connected(&socket, &QAbstractSocket::connected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!connected.wait(5000))
        return false;
    NetworkAddress address;
    address.host = "127.0.0.1";
    address.port = port;
    address.tls = true;
    TlsHandshake handshake(socket, address, credentials, QString(), std::chrono::milliseconds{100});
    QSignalSpy ended(&handshake, &OpenStage::ended);
    handshake.start();
    if (!handshake.hasEnded() && !ended.wait(10000))
        return false;
    *failure = handshake.failure();
    failure->device = QStringLiteral("127.0.0.1:%1").arg(port);
    failure->host = QStringLiteral("127.0.0.1");
    failure->tls = true;
    return true;
}

} // namespace vantrel::testing
