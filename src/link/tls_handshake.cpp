#include "link/tls_handshake.h"

#include "core/tls_credentials.h"
#include "link/certificate_check.h"
#include "link/listen_refusal.h"
#include "link/network_open_times.h"

#include <QSslConfiguration>
#include <QTcpSocket>

namespace vantrel {

namespace {

// OpenSSL's words for an answer to our hello that is no TLS record at all (a plain
// server's text or telnet negotiation); any other failure happened inside TLS.
bool answerIsNoTls(const QString& text)
{
    for (const char* reason : {"wrong version number", "packet length too long", "unknown protocol",
                               "http request", "https proxy request"}) {
        if (text.contains(QLatin1String(reason), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

TlsHandshake::TlsHandshake(QSslSocket& socket, NetworkAddress address,
                           LoadedTlsCredentials credentials, QString keyFile,
                           std::chrono::milliseconds listenBound, QObject* parent)
    : OpenStage(parent), socket_(socket), address_(std::move(address)),
      credentials_(std::move(credentials)), keyFile_(std::move(keyFile)), listenBound_(listenBound)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        timeUp_ = true;
        conclude();
    });
}

void TlsHandshake::begin()
{
    helloAnswered_ = false;
    peerClosed_ = false;
    timeUp_ = false;
    concluding_ = false;
    closeReason_.clear();
    certificateFailure_.reset();

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!credentials_.trusted.isEmpty())
        configuration.setCaCertificates(credentials_.trusted);
    if (!credentials_.certificate.isNull()) {
        configuration.setLocalCertificate(credentials_.certificate);
        configuration.setPrivateKey(credentials_.key);
    }
    socket_.setSslConfiguration(configuration);
    socket_.setPeerVerifyName(QString::fromStdString(address_.host));

    whileRunning(connect(&socket_, &QSslSocket::encrypted, this, &TlsHandshake::concludeSoon));
    whileRunning(connect(&socket_, &QSslSocket::sslErrors, this, &TlsHandshake::checkCertificate));
    whileRunning(
        connect(&socket_, &QAbstractSocket::errorOccurred, this, &TlsHandshake::takeSocketError));
    whileRunning(connect(&socket_, &QAbstractSocket::disconnected, this, [this] {
        peerClosed_ = true;
        concludeSoon();
    }));
    // Qt carries the records on a plain socket it keeps as the QSslSocket's child: its
    // readyRead is the server's first answer. Without it, the whole time-out is waited.
    if (auto* records = socket_.findChild<QTcpSocket*>()) {
        whileRunning(connect(records, &QTcpSocket::readyRead, this, [this] {
            if (helloAnswered_)
                return;
            helloAnswered_ = true;
            const qint64 left = kConnectTimeout.count() - clock_.elapsed();
            timer_.start(std::chrono::milliseconds{std::max<qint64>(left, 0)});
        }));
    } else {
        helloAnswered_ = true;
    }
    clock_.start();
    timer_.start(helloAnswered_ ? kConnectTimeout : listenBound_ + kTlsAnswerAllowance);
    socket_.startClientEncryption();
}

void TlsHandshake::takeSocketError()
{
    if (socket_.state() == QAbstractSocket::UnconnectedState)
        peerClosed_ = true;
    closeReason_ = socket_.errorString();
    concludeSoon();
}

void TlsHandshake::checkCertificate(const QList<QSslError>& errors)
{
    if (hasEnded() || errors.isEmpty())
        return;
    const auto refusal = certificateRefusal(errors, socket_.peerCertificate(), credentials_,
                                            QString::fromStdString(address_.host));
    if (!refusal) {
        socket_.ignoreSslErrors(errors);
        return;
    }
    certificateFailure_ = refusal;
    concludeSoon();
}

void TlsHandshake::concludeSoon()
{
    if (concluding_ || hasEnded())
        return;
    concluding_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            concluding_ = false;
            conclude();
        },
        Qt::QueuedConnection);
}

void TlsHandshake::conclude()
{
    if (hasEnded())
        return;
    if (certificateFailure_) {
        timer_.stop();
        socket_.abort();
        fail(*certificateFailure_);
        return;
    }
    if (socket_.isEncrypted()) {
        concludeEncrypted();
        return;
    }
    if (peerClosed_ || timeUp_) {
        timer_.stop();
        failHandshake();
    }
    // Otherwise an error inside a connection still open: its close, or the time, ends it.
}

void TlsHandshake::concludeEncrypted()
{
    timer_.stop();
    const QSslCertificate peer = socket_.peerCertificate();
    if (credentials_.pin && certificateDigest(peer) != *credentials_.pin) {
        // A certificate that checked against the trusted ones, but not the one pinned.
        socket_.abort();
        PortOpenFailure failure;
        failure.cause = PortOpenFailure::Cause::CertificatePinMismatch;
        failure.certificate = certificateFacts(peer);
        failure.pin = QString::fromStdString(certificatePinText(*credentials_.pin));
        fail(failure);
        return;
    }
    if (!certificateNamesChecked(peer, credentials_, QString::fromStdString(address_.host))) {
        // Qt takes a common name that matches, even where the certificate's alternative
        // names leave the host out.
        socket_.abort();
        PortOpenFailure failure;
        failure.cause = PortOpenFailure::Cause::CertificateNameMismatch;
        failure.certificate = certificateFacts(peer);
        fail(failure);
        return;
    }
    took_ = std::chrono::milliseconds{clock_.elapsed()};
    succeed();
}

void TlsHandshake::failHandshake()
{
    const QAbstractSocket::SocketError error = socket_.error();
    const QString text = peerClosed_ ? closeReason_ : socket_.errorString();
    const bool stillTrying = !peerClosed_ && socket_.state() == QAbstractSocket::ConnectedState &&
                             error == QAbstractSocket::UnknownSocketError;
    socket_.abort();
    // OpenSSL takes a client certificate and its key together when the connection's
    // context is made, and refuses a key that is not the certificate's there.
    const bool contextRefused = error == QAbstractSocket::SslInvalidUserDataError ||
                                error == QAbstractSocket::SslInternalError;
    if (contextRefused && !credentials_.certificate.isNull()) {
        PortOpenFailure failure;
        failure.cause = PortOpenFailure::Cause::TlsCredentials;
        failure.systemText = text;
        failure.credentials.kind = TlsCredentialsFailure::Kind::KeyDoesNotMatchCertificate;
        failure.credentials.file = keyFile_;
        failure.credentials.systemText = text;
        fail(failure);
        return;
    }
    if (contextRefused) {
        fail(PortOpenFailure::Cause::TlsFailed, text);
        return;
    }
    if (text.contains(QLatin1String("alert"), Qt::CaseInsensitive)) {
        // The server ended the handshake itself: over what we offered, the client
        // certificate or its absence.
        if (text.contains(QLatin1String("certificate"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("unknown ca"), Qt::CaseInsensitive))
            fail(credentials_.certificate.isNull()
                     ? PortOpenFailure::Cause::ClientCertificateRequired
                     : PortOpenFailure::Cause::ClientCertificateRefused,
                 text);
        else
            fail(PortOpenFailure::Cause::TlsFailed, text);
        return;
    }
    if (helloAnswered_ && !stillTrying && !answerIsNoTls(text)) {
        // The server answered in TLS and the handshake failed inside it (a certificate
        // chain larger than OpenSSL takes, a cipher in common): said as it is, not as a
        // plain port.
        fail(PortOpenFailure::Cause::TlsFailed, text);
        return;
    }
    // No answer in TLS within the time, or an answer that is no TLS.
    PortOpenFailure failure;
    failure.cause = PortOpenFailure::Cause::TlsNotSpoken;
    failure.systemText = stillTrying ? QString() : text;
    failure.suggestedName = nameWithScheme(address_, address_.protocol, false);
    fail(failure);
}

} // namespace vantrel
