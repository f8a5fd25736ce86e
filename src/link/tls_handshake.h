#pragma once
// A TLS open's handshake: the server's certificate checked (against the trusted ones, the
// pin, the host's name) and the client's offered, before any byte of the reader's. A
// server silent to the hello for the listening's bound (and kTlsAnswerAllowance) is no
// TLS server: a raw port's reader got the hello, and it is not waited for to the end of
// the connect time-out.

#include "core/port_address.h"
#include "link/open_stage.h"
#include "link/tls_setup.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTimer>

#include <chrono>
#include <optional>

namespace vantrel {

class TlsHandshake : public OpenStage
{
    Q_OBJECT
public:
    // `keyFile` is named when OpenSSL refuses the key as not the certificate's.
    TlsHandshake(QSslSocket& socket, NetworkAddress address, LoadedTlsCredentials credentials,
                 QString keyFile, std::chrono::milliseconds listenBound, QObject* parent = nullptr);

    // The handshake's time: one round trip of the whole path, whatever answered the
    // connect.
    std::chrono::milliseconds took() const { return took_; }
    // The server closed while the handshake ended (a server that weighs the client
    // certificate closes right after it), and the system's words for it.
    bool peerClosed() const { return peerClosed_; }
    const QString& closeReason() const { return closeReason_; }

protected:
    void begin() override;
    void halt() override { timer_.stop(); }

private:
    void checkCertificate(const QList<QSslError>& errors);
    void takeSocketError();
    // Whatever ended the wait is judged once the socket's signals of the moment are all in
    // (a close and its error come one after the other).
    void concludeSoon();
    void conclude();
    void concludeEncrypted();
    void failHandshake();

    QSslSocket& socket_;
    NetworkAddress address_;
    LoadedTlsCredentials credentials_;
    QString keyFile_;
    std::chrono::milliseconds listenBound_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool helloAnswered_ = false;
    bool peerClosed_ = false;
    bool timeUp_ = false;
    bool concluding_ = false;
    QString closeReason_;
    std::optional<PortOpenFailure> certificateFailure_;
    std::chrono::milliseconds took_{0};
};

} // namespace vantrel
