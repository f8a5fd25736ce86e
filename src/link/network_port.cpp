#include "link/network_port.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace vantrel {

namespace {

// Bytes the reader sent that nobody has read yet are kept up to this much; a server that
// sends without end loses its oldest bytes, never our memory.
constexpr qsizetype kUnreadLimit = qsizetype{64} * 1024;
// What a server says before it closes is quoted up to this much.
constexpr qsizetype kOpenTextLimit = 512;
constexpr int kQuotedServerText = 200;
// Between connects while a server still holds the connection it lost.
constexpr auto kInUseRetryPause = std::chrono::milliseconds{50};
// A purge's answer is awaited this long beyond the round trip.
constexpr auto kPurgeAnswerExtra = std::chrono::milliseconds{50};
// A close waits this long for queued bytes to leave.
constexpr auto kCloseDrainWait = std::chrono::milliseconds{500};

// A name lookup runs on a thread of its own that nobody waits for: a resolver that never
// answers holds that thread, not the port nor the end of the program.
struct NameLookup
{
    std::mutex mutex;
    QEventLoop* waiting = nullptr; // cleared before the waiting loop ends
    bool finished = false;
    int error = 0;
    QList<QHostAddress> addresses;
};

void lookUpOnThread(const std::shared_ptr<NameLookup>& lookup, const std::string& host)
{
    std::thread([lookup, host] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        QList<QHostAddress> addresses;
        for (const addrinfo* at = found; at; at = at->ai_next) {
            const QHostAddress address(at->ai_addr);
            if (!address.isNull() && !addresses.contains(address))
                addresses.append(address);
        }
        if (found)
            ::freeaddrinfo(found);
        std::lock_guard<std::mutex> hold(lookup->mutex);
        lookup->finished = true;
        lookup->error = error;
        lookup->addresses = addresses;
        if (lookup->waiting)
            QMetaObject::invokeMethod(lookup->waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();
}

void appendBounded(QByteArray& buffer, const char* bytes, qsizetype count, qsizetype limit)
{
    buffer.append(bytes, count);
    if (buffer.size() > limit)
        buffer.remove(0, buffer.size() - limit);
}

// Runs the event loop until `quit` is called or `limit` has passed.
void runLocalLoop(QEventLoop*& slot, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(limit);
    slot = &loop;
    loop.exec();
    slot = nullptr;
}

// Round trips measured in this process to each HOST:PORT (a TLS handshake, an RFC 2217
// negotiation): what a later TLS open to it listens by. Ports of one program may open on
// several threads.
struct RoundTrips
{
    std::mutex mutex;
    std::map<std::string, std::chrono::milliseconds> byAddress;
};

RoundTrips& roundTrips()
{
    static RoundTrips table;
    return table;
}

std::optional<std::chrono::milliseconds> knownRoundTrip(const std::string& address)
{
    RoundTrips& table = roundTrips();
    std::lock_guard<std::mutex> hold(table.mutex);
    const auto found = table.byAddress.find(address);
    if (found == table.byAddress.end())
        return std::nullopt;
    return found->second;
}

void rememberRoundTrip(const std::string& address, std::chrono::milliseconds roundTrip)
{
    RoundTrips& table = roundTrips();
    std::lock_guard<std::mutex> hold(table.mutex);
    table.byAddress[address] = roundTrip;
}

// The alerts by which a TLS server says it wants a client certificate or refuses the one
// it got.
bool isCertificateAlert(QSsl::AlertType type)
{
    switch (type) {
    case QSsl::AlertType::BadCertificate:
    case QSsl::AlertType::UnsupportedCertificate:
    case QSsl::AlertType::CertificateRevoked:
    case QSsl::AlertType::CertificateExpired:
    case QSsl::AlertType::CertificateUnknown:
    case QSsl::AlertType::UnknownCa:
    case QSsl::AlertType::CertificateRequired:
        return true;
    default:
        return false;
    }
}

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

NetworkPort::NetworkPort(QObject* parent) : Transport(parent)
{
    // Qt reads no more than this ahead of us: a server that floods the connection is held
    // back by TCP instead of filling our memory.
    socket_.setReadBufferSize(kUnreadLimit);
    connect(&socket_, &QTcpSocket::hostFound, this, [this] { stepClock_.restart(); });
    connect(&socket_, &QTcpSocket::connected, this, &NetworkPort::endOpenWait);
    connect(&socket_, &QSslSocket::encrypted, this, &NetworkPort::endOpenWait);
    connect(&socket_, &QSslSocket::sslErrors, this, &NetworkPort::checkCertificate);
    connect(&socket_, &QSslSocket::alertReceived, this,
            [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                if (!alertReceived_)
                    alertReceived_ = type;
            });
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkPort::readSocket);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkPort::handleSocketError);
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkPort::handleDisconnected);
}

NetworkPort::~NetworkPort()
{
    phase_ = Phase::Closed;
    socket_.abort();
}

bool NetworkPort::open()
{
    close();
    openFailure_ = PortOpenFailure{};
    roundTrip_ = std::chrono::milliseconds{0};
    const auto previous = address_;
    address_ = parseNetworkPortName(deviceName().toStdString());
    // A raw line's answer time is the reader's and the path's: it holds across opens of
    // the same address.
    if (!address_ || !previous || previous->host != address_->host ||
        previous->port != address_->port || previous->protocol != address_->protocol ||
        previous->tls != address_->tls)
        fastestAnswer_.reset();
    if (address_ && address_->protocol == NetworkAddress::Protocol::RawTcp && fastestAnswer_)
        roundTrip_ = *fastestAnswer_;
    if (!address_) {
        openFailure_.device = deviceName();
        return fail(PortOpenFailure::Cause::BadNetworkName);
    }
    tls_ = LoadedTlsCredentials();
    if (address_->tls) {
        TlsCredentialsFailure problem;
        tls_ = loadTlsCredentials(tlsCredentialsForPort(deviceName()), &problem);
        if (problem) {
            openFailure_.device = QString::fromStdString(address_->hostAndPort());
            openFailure_.tls = true;
            openFailure_.credentials = problem;
            return fail(PortOpenFailure::Cause::TlsCredentials, problem.systemText);
        }
    }
    return connectOnce();
}

bool NetworkPort::connectOnce()
{
    resetOpenState();
    // The name lookup and the connect share the connect time-out.
    QElapsedTimer since;
    since.start();
    QList<QHostAddress> addresses;
    if (!lookUpHost(&addresses))
        return openStopped_ ? stopOpen() : false;
    if (!connectToAddresses(addresses, since))
        return openStopped_ ? stopOpen() : failConnect();
    if (address_->tls && !startTls(std::chrono::milliseconds{stepClock_.elapsed()}))
        return openStopped_ ? stopOpen() : false;

    phase_ = Phase::Listening;
    if (address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        if (!negotiateComPort()) {
            if (openStopped_)
                return stopOpen();
            openFailure_.suggestedName =
                nameWithScheme(NetworkAddress::Protocol::RawTcp, address_->tls);
            return fail(PortOpenFailure::Cause::NotRfc2217Server);
        }
    } else if (!peerClosed_) {
        // Inside TLS, a server that weighs the client certificate after the handshake
        // closes one round trip later.
        waitForOpenStep(address_->tls ? kRawOpenListen + roundTrip_ : kRawOpenListen);
    }
    if (openStopped_)
        return stopOpen();
    if (telnetSeenOnRaw_ || peerClosed_ || (!address_->tls && looksLikeTlsRecord(openText_)))
        return refuseAfterListening();
    finishOpen();
    return true;
}

void NetworkPort::resetOpenState()
{
    openFailure_ = PortOpenFailure{};
    openFailure_.device = QString::fromStdString(address_->hostAndPort());
    openFailure_.tls = address_->tls;
    openFailure_.host = QString::fromStdString(address_->host);
    decoder_ = telnet::Decoder{};
    unread_.clear();
    openText_.clear();
    telnetSeenOnRaw_ = false;
    rawHead_.clear();
    rawHeadChecked_ = address_->protocol == NetworkAddress::Protocol::Rfc2217;
    comPortAgreed_ = false;
    comPortRefused_ = false;
    baudAnswered_ = false;
    peerClosed_ = false;
    peerCloseReason_.clear();
    anyByteReceived_ = false;
    alertReceived_.reset();
    openStopped_ = false;
    answerClock_.invalidate();
}

bool NetworkPort::negotiateComPort()
{
    stepClock_.restart();
    const std::string opening = telnet::comPortOpening();
    socket_.write(opening.data(), qint64(opening.size()));
    // The server agrees to the COM-PORT-OPTION and answers the baud rate; one that does
    // not agree within the connect time-out is no RFC 2217 server, and one that agrees is
    // given a moment for its answer, the round trip.
    QElapsedTimer negotiating;
    negotiating.start();
    std::optional<qint64> agreedAt;
    while (!peerClosed_ && !baudAnswered_ && !comPortRefused_ && !telnetSeenOnRaw_ &&
           !openStopped_) {
        if (comPortAgreed_ && !agreedAt)
            agreedAt = negotiating.elapsed();
        const qint64 left = agreedAt
                                ? *agreedAt + kNegotiationAnswerWait.count() - negotiating.elapsed()
                                : kConnectTimeout.count() - negotiating.elapsed();
        if (left <= 0)
            break;
        waitForOpenStep(std::chrono::milliseconds{left});
    }
    if (openStopped_ || (!peerClosed_ && (!comPortAgreed_ || comPortRefused_))) {
        phase_ = Phase::Closed;
        socket_.abort();
        return false;
    }
    return true;
}

// The server refused us while we listened: it spoke telnet on a raw port, answered our
// plain bytes in TLS, or closed (with or without a word).
bool NetworkPort::refuseAfterListening()
{
    phase_ = Phase::Closed;
    socket_.abort();
    if (telnetSeenOnRaw_) {
        if (openFailure_.suggestedName.isEmpty())
            openFailure_.suggestedName =
                nameWithScheme(NetworkAddress::Protocol::Rfc2217, address_->tls);
        return fail(PortOpenFailure::Cause::TelnetOnRawPort);
    }
    if (!address_->tls && looksLikeTlsRecord(openText_)) {
        // A TLS server that answered our plain bytes with an alert.
        openFailure_.suggestedName = nameWithScheme(address_->protocol, true);
        return fail(PortOpenFailure::Cause::TlsOnPlainName);
    }
    if (!anyByteReceived_)
        return failPlainPeerClosed();
    const QString text = serverTextSoFar();
    if (text.contains(QLatin1String("in use"), Qt::CaseInsensitive)) {
        openFailure_.serverText = text;
        return fail(PortOpenFailure::Cause::InUseByOtherClient, peerCloseReason_);
    }
    if (!text.isEmpty()) {
        openFailure_.serverText = text;
        return fail(PortOpenFailure::Cause::ServerRefused, peerCloseReason_);
    }
    return fail(PortOpenFailure::Cause::ServerClosed, peerCloseReason_);
}

void NetworkPort::finishOpen()
{
    phase_ = Phase::Open;
    if (address_->tls || address_->protocol == NetworkAddress::Protocol::Rfc2217)
        rememberRoundTrip(address_->hostAndPort(), roundTrip_);
    openedClock_.start();
    openText_.clear();
    if (!unread_.isEmpty()) {
        // Bytes of the reader that came with the open are announced once the caller
        // listens.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isOpen() && !unread_.isEmpty())
                    emit readyRead();
            },
            Qt::QueuedConnection);
    }
}

// A server that closed the open without a word. Inside TLS, right after the handshake,
// that is its answer to the client certificate when an alert says so; otherwise it gave
// no reason. A plain name is never probed with TLS (a hello would reach a raw port's
// reader): the refusal says how a TLS port is named instead.
bool NetworkPort::failPlainPeerClosed()
{
    if (address_->tls) {
        if (alertReceived_ && isCertificateAlert(*alertReceived_))
            return fail(tls_.certificate.isNull()
                            ? PortOpenFailure::Cause::ClientCertificateRequired
                            : PortOpenFailure::Cause::ClientCertificateRefused,
                        peerCloseReason_);
        openFailure_.clientCertificateGiven = !tls_.certificate.isNull();
        return fail(PortOpenFailure::Cause::ClosedAfterTlsBegan, peerCloseReason_);
    }
    openFailure_.suggestedName = nameWithScheme(address_->protocol, true);
    return fail(PortOpenFailure::Cause::ServerClosed, peerCloseReason_);
}

QString NetworkPort::nameWithScheme(NetworkAddress::Protocol protocol, bool tls) const
{
    NetworkAddress address = *address_;
    address.protocol = protocol;
    address.tls = tls;
    return QString::fromStdString(address.scheme() + address.hostAndPort());
}

// A telnet server always speaks first (its negotiation) and a TLS server never does, so
// the open listens before its hello for as long as a first word could take on this path:
// twice the round trip measured to this address (by an earlier open, or by this connect
// when slower), at least kTlsSilenceListen. A first contact, whose connect a forwarder or
// an SSH tunnel may have answered itself, listens kTlsFirstContactListen. A path slower
// than kTlsListenLimit allows cannot be told apart in time: nothing is sent to it.
std::optional<std::chrono::milliseconds>
NetworkPort::tlsListenBound(std::chrono::milliseconds connectTook) const
{
    const auto known = knownRoundTrip(address_->hostAndPort());
    const std::chrono::milliseconds bound =
        known ? std::max(kTlsSilenceListen, 2 * std::max(*known, connectTook))
              : std::max(kTlsFirstContactListen, 2 * connectTook);
    if (bound > kTlsListenLimit)
        return std::nullopt;
    return bound;
}

bool NetworkPort::startTls(std::chrono::milliseconds connectTook)
{
    phase_ = Phase::Listening;
    const auto bound = tlsListenBound(connectTook);
    if (!bound) {
        socket_.abort();
        const auto known = knownRoundTrip(address_->hostAndPort());
        openFailure_.roundTrip = std::max(known.value_or(connectTook), connectTook);
        return fail(PortOpenFailure::Cause::TlsUndecidable);
    }
    if (!peerClosed_)
        waitForOpenStep(*bound);
    if (openStopped_)
        return false;
    if (!openText_.isEmpty()) {
        phase_ = Phase::Closed;
        socket_.abort();
        const bool telnet = telnet::opensWithNegotiation(
            std::string_view(openText_.constData(), std::size_t(openText_.size())));
        openFailure_.suggestedName = telnet
                                         ? nameWithScheme(NetworkAddress::Protocol::Rfc2217, false)
                                         : nameWithScheme(address_->protocol, false);
        openFailure_.serverText = telnet ? QString() : serverTextSoFar();
        return fail(PortOpenFailure::Cause::TlsNotSpoken);
    }
    if (peerClosed_) {
        socket_.abort();
        return fail(PortOpenFailure::Cause::ServerClosed, peerCloseReason_);
    }

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tls_.trusted.isEmpty())
        configuration.setCaCertificates(tls_.trusted);
    if (!tls_.certificate.isNull()) {
        configuration.setLocalCertificate(tls_.certificate);
        configuration.setPrivateKey(tls_.key);
    }
    socket_.setSslConfiguration(configuration);
    socket_.setPeerVerifyName(QString::fromStdString(address_->host));
    certificateFailure_.reset();

    // A TLS server answers the hello within the same bound (and kTlsAnswerAllowance); one
    // silent that long is no TLS server (a raw port's reader got the hello), and is not
    // waited for to the end of the connect time-out. Qt carries the records on a plain socket it
    // keeps as the QSslSocket's child: its readyRead is the server's first answer. Without it, the
    // whole time-out is waited.
    bool helloAnswered = false;
    QMetaObject::Connection answerWatch;
    if (auto* records = socket_.findChild<QTcpSocket*>()) {
        answerWatch = connect(records, &QTcpSocket::readyRead, this, [this, &helloAnswered] {
            helloAnswered = true;
            endOpenWait();
        });
    } else {
        helloAnswered = true;
    }
    phase_ = Phase::Handshake;
    stepClock_.restart();
    socket_.startClientEncryption();
    while (!socket_.isEncrypted() && !peerClosed_ && !certificateFailure_ && !openStopped_) {
        const auto limit = helloAnswered ? kConnectTimeout : *bound + kTlsAnswerAllowance;
        const qint64 left = limit.count() - stepClock_.elapsed();
        if (left <= 0)
            break;
        waitForOpenStep(std::chrono::milliseconds{left});
    }
    disconnect(answerWatch);
    if (openStopped_)
        return false;
    if (certificateFailure_) {
        socket_.abort();
        const PortOpenFailure::Cause cause = certificateFailure_->cause;
        openFailure_.certificate = certificateFailure_->certificate;
        openFailure_.pin = certificateFailure_->pin;
        return fail(cause, certificateFailure_->systemText);
    }
    if (!socket_.isEncrypted())
        return failTlsHandshake(helloAnswered);
    const QSslCertificate peer = socket_.peerCertificate();
    if (tls_.pin && certificateDigest(peer) != *tls_.pin) {
        // A certificate that checked against the trusted ones, but not the one pinned.
        socket_.abort();
        openFailure_.certificate = certificateFacts(peer);
        openFailure_.pin = QString::fromStdString(certificatePinText(*tls_.pin));
        return fail(PortOpenFailure::Cause::CertificatePinMismatch);
    }
    if (!namesChecked(peer)) {
        // Qt takes a common name that matches, even where the certificate's alternative
        // names leave the host out.
        socket_.abort();
        openFailure_.certificate = certificateFacts(peer);
        return fail(PortOpenFailure::Cause::CertificateNameMismatch);
    }
    // The handshake took one round trip of the whole path, whatever answered the connect.
    roundTrip_ = std::max(roundTrip_, std::chrono::milliseconds{stepClock_.elapsed()});
    return true;
}

bool NetworkPort::failTlsHandshake(bool helloAnswered)
{
    const QAbstractSocket::SocketError error = socket_.error();
    const QString text = peerClosed_ ? peerCloseReason_ : socket_.errorString();
    const bool stillTrying = !peerClosed_ && socket_.state() == QAbstractSocket::ConnectedState &&
                             error == QAbstractSocket::UnknownSocketError;
    socket_.abort();
    // OpenSSL takes a client certificate and its key together when the connection's
    // context is made, and refuses a key that is not the certificate's there.
    const bool contextRefused = error == QAbstractSocket::SslInvalidUserDataError ||
                                error == QAbstractSocket::SslInternalError;
    if (contextRefused && !tls_.certificate.isNull()) {
        openFailure_.credentials.kind = TlsCredentialsFailure::Kind::KeyDoesNotMatchCertificate;
        openFailure_.credentials.file =
            QString::fromStdString(tlsCredentialsForPort(deviceName()).keyFile);
        openFailure_.credentials.systemText = text;
        return fail(PortOpenFailure::Cause::TlsCredentials, text);
    }
    if (contextRefused)
        return fail(PortOpenFailure::Cause::TlsFailed, text);
    if (text.contains(QLatin1String("alert"), Qt::CaseInsensitive)) {
        // The server ended the handshake itself: over what we offered, the client
        // certificate or its absence.
        if (text.contains(QLatin1String("certificate"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("unknown ca"), Qt::CaseInsensitive))
            return fail(tls_.certificate.isNull()
                            ? PortOpenFailure::Cause::ClientCertificateRequired
                            : PortOpenFailure::Cause::ClientCertificateRefused,
                        text);
        return fail(PortOpenFailure::Cause::TlsFailed, text);
    }
    if (helloAnswered && !stillTrying && !answerIsNoTls(text)) {
        // The server answered in TLS and the handshake failed inside it (a certificate
        // chain larger than OpenSSL takes, a cipher in common): said as it is, not as a
        // plain port.
        return fail(PortOpenFailure::Cause::TlsFailed, text);
    }
    // No answer in TLS within the time, or an answer that is no TLS.
    openFailure_.suggestedName = nameWithScheme(address_->protocol, false);
    return fail(PortOpenFailure::Cause::TlsNotSpoken, stillTrying ? QString() : text);
}

// Whether the certificate names the host the port names. A pinned certificate needs not,
// unless a CA file was given as well.
bool NetworkPort::namesChecked(const QSslCertificate& peer) const
{
    if (tls_.pin && tls_.trusted.isEmpty())
        return true;
    return certificateNamesHost(peer, QString::fromStdString(address_->host));
}

void NetworkPort::checkCertificate(const QList<QSslError>& errors)
{
    if (phase_ != Phase::Handshake || errors.isEmpty())
        return;
    const QSslCertificate peer = socket_.peerCertificate();
    PortOpenFailure refusal;
    refusal.certificate = certificateFacts(peer);
    const bool pinned = tls_.pin && !peer.isNull() && certificateDigest(peer) == *tls_.pin;
    if (tls_.pin && !pinned) {
        refusal.cause = PortOpenFailure::Cause::CertificatePinMismatch;
        refusal.pin = QString::fromStdString(certificatePinText(*tls_.pin));
        certificateFailure_ = refusal;
        endOpenWait();
        return;
    }
    // Worst first: who vouches for the certificate, then whom it names, then its time.
    // A pinned certificate needs no one to vouch for it nor to name the host, unless a CA
    // file was given as well; its time counts all the same.
    int rank = 4;
    QList<QSslError> checked = errors;
    if (!namesChecked(peer))
        checked.append(QSslError(QSslError::HostNameMismatch, peer));
    for (const QSslError& error : checked) {
        int errorRank = 0;
        PortOpenFailure::Cause cause = PortOpenFailure::Cause::CertificateUntrusted;
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            cause = PortOpenFailure::Cause::CertificateNameMismatch;
            errorRank = 1;
            break;
        case QSslError::CertificateExpired:
            cause = PortOpenFailure::Cause::CertificateExpired;
            errorRank = 2;
            break;
        case QSslError::CertificateNotYetValid:
            cause = PortOpenFailure::Cause::CertificateNotYetValid;
            errorRank = 2;
            break;
        default:
            break;
        }
        if (pinned && tls_.trusted.isEmpty() && errorRank < 2)
            continue;
        // The facts stay the server's own certificate's, whichever of its chain the error
        // names: a pin is checked against that one.
        if (errorRank < rank) {
            rank = errorRank;
            refusal.cause = cause;
            refusal.systemText = error.errorString();
        }
    }
    if (rank == 4) {
        socket_.ignoreSslErrors(errors);
        return;
    }
    certificateFailure_ = refusal;
    endOpenWait();
}

bool NetworkPort::lookUpHost(QList<QHostAddress>* addresses)
{
    const QString host = QString::fromStdString(address_->host);
    QHostAddress literal;
    if (literal.setAddress(host)) {
        *addresses = {literal};
        return true;
    }
    auto lookup = std::make_shared<NameLookup>();
    lookUpOnThread(lookup, address_->host);
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(kConnectTimeout);
        {
            std::lock_guard<std::mutex> hold(lookup->mutex);
            if (!lookup->finished)
                lookup->waiting = &loop;
        }
        if (lookup->waiting) {
            // A stop (abortOpen) ends this wait as every other wait of the open.
            openLoop_ = &loop;
            loop.exec();
            openLoop_ = nullptr;
        }
        std::lock_guard<std::mutex> hold(lookup->mutex);
        lookup->waiting = nullptr;
    }
    if (openStopped_)
        return false;
    std::lock_guard<std::mutex> hold(lookup->mutex);
    if (!lookup->finished)
        return fail(PortOpenFailure::Cause::NameLookupTimeout);
    if (lookup->error != 0 || lookup->addresses.isEmpty()) {
        // Said as Qt says it for an unknown name; the resolver's own words otherwise.
        const QString why = lookup->error == 0 || lookup->error == EAI_NONAME
                                ? QStringLiteral("Host not found")
                                : QString::fromLocal8Bit(::gai_strerror(lookup->error));
        return fail(PortOpenFailure::Cause::HostNotFound, why);
    }
    *addresses = lookup->addresses;
    return true;
}

// Tries the host's addresses in turn, as long as the connect time-out allows; true once
// one is connected.
bool NetworkPort::connectToAddresses(const QList<QHostAddress>& addresses, QElapsedTimer& since)
{
    for (const QHostAddress& address : addresses) {
        const qint64 left = kConnectTimeout.count() - since.elapsed();
        if (left <= 0)
            return false;
        phase_ = Phase::Connecting;
        stepClock_.start();
        socket_.connectToHost(address, address_->port);
        if (socket_.state() != QAbstractSocket::ConnectedState &&
            socket_.state() != QAbstractSocket::UnconnectedState)
            waitForOpenStep(std::chrono::milliseconds{left});
        if (openStopped_)
            return false;
        if (socket_.state() == QAbstractSocket::ConnectedState)
            return true;
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            return false; // still trying when the time was up
        if (socket_.error() != QAbstractSocket::ConnectionRefusedError &&
            socket_.error() != QAbstractSocket::NetworkError)
            return false;
    }
    return false;
}

bool NetworkPort::failConnect()
{
    const QAbstractSocket::SocketError error = socket_.error();
    const QString text = socket_.errorString();
    const bool stillTrying = socket_.state() != QAbstractSocket::UnconnectedState;
    socket_.abort();
    if (stillTrying)
        return fail(PortOpenFailure::Cause::ConnectTimeout);
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return fail(PortOpenFailure::Cause::HostNotFound, text);
    case QAbstractSocket::ConnectionRefusedError:
        return fail(PortOpenFailure::Cause::ConnectionRefused, text);
    default:
        return fail(PortOpenFailure::Cause::Other, text);
    }
}

bool NetworkPort::fail(PortOpenFailure::Cause cause, const QString& systemText)
{
    phase_ = Phase::Closed;
    openFailure_.cause = cause;
    openFailure_.systemText = systemText;
    unread_.clear();
    return false;
}

bool NetworkPort::stopOpen()
{
    socket_.abort();
    return fail(PortOpenFailure::Cause::Stopped);
}

void NetworkPort::abortOpen()
{
    if (phase_ == Phase::Open)
        return;
    // The open's own code ends the connection once its wait has returned.
    openStopped_ = true;
    endOpenWait();
}

void NetworkPort::waitForOpenStep(std::chrono::milliseconds limit)
{
    runLocalLoop(openLoop_, limit);
}

void NetworkPort::endOpenWait()
{
    if (openLoop_)
        openLoop_->quit();
}

void NetworkPort::readSocket()
{
    if (phase_ == Phase::Closed || phase_ == Phase::Connecting || phase_ == Phase::Handshake)
        return;
    QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty())
        return;
    anyByteReceived_ = true;
    if (address_ && address_->tls && !socket_.isEncrypted()) {
        // Before our hello: a plain server speaking first.
        appendBounded(openText_, bytes.constData(), bytes.size(), kOpenTextLimit);
        endOpenWait();
        return;
    }
    const bool rfc2217 = address_ && address_->protocol == NetworkAddress::Protocol::Rfc2217;
    QByteArray data;
    if (rfc2217) {
        std::string decoded;
        std::vector<telnet::Event> events;
        decoder_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())), decoded,
                      events);
        data = QByteArray(decoded.data(), qsizetype(decoded.size()));
        takeServerAnswers(events);
        if (phase_ == Phase::Closed)
            return;
    } else {
        if (!takeRawArrival(bytes))
            return;
        data = bytes;
    }
    if (phase_ == Phase::Listening)
        appendBounded(openText_, data.constData(), data.size(), kOpenTextLimit);
    if (data.isEmpty())
        return;
    appendBounded(unread_, data.constData(), data.size(), kUnreadLimit);
    if (phase_ == Phase::Open)
        emit readyRead();
}

// Raw TCP: what arrived, before anyone reads it. A telnet server opens the connection with
// its negotiation, and a forwarder or a slow path may bring it at any time, even amid the
// first reply: the connection's first bytes decide, whenever they come. False when nothing
// is left to take (held for the decision, or the port refused).
bool NetworkPort::takeRawArrival(QByteArray& bytes)
{
    if (!rawHeadChecked_) {
        rawHead_.append(bytes);
        bytes.clear();
        if (rawHead_.size() < 2 && static_cast<unsigned char>(rawHead_.at(0)) == telnet::kIac)
            return false;
        rawHeadChecked_ = true;
        bytes = std::exchange(rawHead_, QByteArray{});
        if (telnet::opensWithNegotiation(
                std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
            stopOnTelnet();
            return false;
        }
    }
    // The reader's answer to what we wrote: its time, end to end.
    if (phase_ == Phase::Open && answerClock_.isValid()) {
        const std::chrono::milliseconds took{answerClock_.elapsed()};
        fastestAnswer_ = fastestAnswer_ ? std::min(*fastestAnswer_, took) : took;
        roundTrip_ = *fastestAnswer_;
    }
    answerClock_.invalidate();
    return true;
}

// A telnet server behind a port named as raw TCP takes every 0xFF of the reader's bytes
// for a command: nothing more is sent, and the port is refused as at the open.
void NetworkPort::stopOnTelnet()
{
    telnetSeenOnRaw_ = true;
    openFailure_.cause = PortOpenFailure::Cause::TelnetOnRawPort;
    if (phase_ == Phase::Listening) {
        endOpenWait();
        return;
    }
    phase_ = Phase::Closed;
    unread_.clear();
    socket_.abort();
    endOpenWait();
    openFailure_.suggestedName = nameWithScheme(NetworkAddress::Protocol::Rfc2217, address_->tls);
    LineLoss loss;
    loss.kind = LineLoss::Kind::TelnetOnRawPort;
    loss.device = openFailure_.device;
    loss.suggestedName = openFailure_.suggestedName;
    emit lineLost(loss);
}

void NetworkPort::takeServerAnswers(const std::vector<telnet::Event>& events)
{
    for (const telnet::Event& event : events) {
        if (event.option == telnet::kComPortOption && phase_ == Phase::Listening) {
            if (event.kind == telnet::Event::Kind::Negotiation && event.verb == telnet::kDont) {
                comPortRefused_ = true;
                endOpenWait();
            } else if (!comPortAgreed_ && ((event.kind == telnet::Event::Kind::Negotiation &&
                                            event.verb == telnet::kDo) ||
                                           event.kind == telnet::Event::Kind::Subnegotiation)) {
                comPortAgreed_ = true;
                // The agreement is the server's first answer: a round trip, until the baud
                // rate's answer measures it.
                roundTrip_ = std::chrono::milliseconds{stepClock_.elapsed()};
                endOpenWait();
            }
        }
        const bool baudAnswer = event.kind == telnet::Event::Kind::Subnegotiation &&
                                event.option == telnet::kComPortOption && !event.payload.empty() &&
                                static_cast<unsigned char>(event.payload[0]) ==
                                    telnet::kSetBaudRate + telnet::kServerAnswerOffset;
        if (baudAnswer && !baudAnswered_ && phase_ == Phase::Listening) {
            baudAnswered_ = true;
            roundTrip_ = std::chrono::milliseconds{stepClock_.elapsed()};
            endOpenWait();
        }
        const bool purgeAnswer = event.kind == telnet::Event::Kind::Subnegotiation &&
                                 event.option == telnet::kComPortOption && !event.payload.empty() &&
                                 static_cast<unsigned char>(event.payload[0]) ==
                                     telnet::kPurgeData + telnet::kServerAnswerOffset;
        if (purgeAnswer && awaitingPurgeAnswer_) {
            purgeAnswered_ = true;
            endOpenWait();
        }
    }
}

void NetworkPort::handleSocketError(QAbstractSocket::SocketError error)
{
    if (phase_ == Phase::Connecting || phase_ == Phase::Handshake) {
        if (phase_ == Phase::Handshake && socket_.state() == QAbstractSocket::UnconnectedState)
            peerClosed_ = true;
        if (phase_ == Phase::Handshake)
            peerCloseReason_ = socket_.errorString();
        endOpenWait();
        return;
    }
    if (phase_ == Phase::Closed)
        return;
    // A close by the server is said as such; anything else in the system's words.
    if (error != QAbstractSocket::RemoteHostClosedError)
        peerCloseReason_ = socket_.errorString();
    handleDisconnected();
}

void NetworkPort::handleDisconnected()
{
    if (phase_ == Phase::Closed || phase_ == Phase::Connecting)
        return;
    if (phase_ == Phase::Handshake) {
        peerClosed_ = true;
        endOpenWait();
        return;
    }
    // What came before the close is still the reader's (or the server's last word).
    readSocket();
    if (phase_ == Phase::Listening) {
        peerClosed_ = true;
        endOpenWait();
        return;
    }
    phase_ = Phase::Closed;
    socket_.abort();
    endOpenWait();
    LineLoss loss;
    loss.device = QString::fromStdString(address_->hostAndPort());
    loss.kind = peerCloseReason_.isEmpty() ? LineLoss::Kind::ServerClosed : LineLoss::Kind::System;
    loss.systemText = peerCloseReason_;
    const bool soonAfterOpen =
        openedClock_.isValid() &&
        openedClock_.elapsed() < (kNegotiationAnswerWait + 2 * roundTrip_).count();
    if (!anyByteReceived_ && address_->tls && soonAfterOpen) {
        // A server that weighs the client certificate after the handshake may close only
        // once our first bytes are on their way: they reached no reader. Only its alert
        // says that this was its reason.
        const bool certificateAlert = alertReceived_ && isCertificateAlert(*alertReceived_);
        loss.clientCertificateGiven = !tls_.certificate.isNull();
        if (!certificateAlert)
            loss.kind = LineLoss::Kind::ClosedAfterTlsBegan;
        else
            loss.kind = tls_.certificate.isNull() ? LineLoss::Kind::ClientCertificateRequired
                                                  : LineLoss::Kind::ClientCertificateRefused;
    } else if (!anyByteReceived_ && !address_->tls && peerCloseReason_.isEmpty()) {
        // Closed on our first bytes without a word, as a TLS server named plain does; it
        // is not probed with TLS (a hello would reach a raw port's reader), only told how
        // a TLS port is named.
        loss.suggestedName = nameWithScheme(address_->protocol, true);
    }
    emit lineLost(loss);
}

QString NetworkPort::serverTextSoFar() const
{
    QString text;
    for (const char c : openText_) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            text += QLatin1Char(c);
        else if ((c == '\r' || c == '\n' || c == '\t') && !text.endsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
    }
    text = text.simplified();
    if (text.size() > kQuotedServerText)
        text = text.left(kQuotedServerText) + QStringLiteral("...");
    return text;
}

void NetworkPort::close()
{
    const bool wasConnected = phase_ == Phase::Open || phase_ == Phase::Listening;
    phase_ = Phase::Closed;
    unread_.clear();
    if (socket_.state() == QAbstractSocket::UnconnectedState)
        return;
    if (wasConnected && socket_.state() == QAbstractSocket::ConnectedState) {
        // Bytes already written still go out, as on a serial port: the graceful close
        // waits until Qt's buffer has reached the system.
        socket_.readAll();
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState) {
            QEventLoop* loop = nullptr;
            const auto done = connect(&socket_, &QTcpSocket::disconnected, this, [&loop] {
                if (loop)
                    loop->quit();
            });
            runLocalLoop(loop, kCloseDrainWait);
            disconnect(done);
        }
    }
    socket_.abort();
}

void NetworkPort::purgeRead()
{
    if (!isOpen())
        return;
    // Through the decoder, so that a telnet command split by the purge is still taken out.
    QByteArray bytes = socket_.readAll();
    if (!bytes.isEmpty() && address_->protocol == NetworkAddress::Protocol::RawTcp) {
        // Purged bytes still show a telnet server, and still time an answer.
        takeRawArrival(bytes);
        if (!isOpen())
            return;
    }
    if (!bytes.isEmpty() && address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        std::string decoded;
        std::vector<telnet::Event> events;
        decoder_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())), decoded,
                      events);
    }
    unread_.clear();
}

void NetworkPort::purgeReadWrite()
{
    purgeRead();
    if (isOpen() && address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        // The server's receive buffer only: a purge of its transmit side is carried out
        // after it has passed on our next bytes (ser2net lost the boot-loader's greeting
        // that way), and what we queued before has long left at 9600 baud.
        const std::string purge =
            telnet::comPortCommand(telnet::kPurgeData, std::string(1, char(telnet::kPurgeReceive)));
        socket_.write(purge.data(), qint64(purge.size()));
        // Bytes sent after it could be answered before ser2net has carried the purge
        // out, and the answer purged with the rest: the purge's own answer is awaited,
        // as long as an answer could take, and no longer.
        purgeAnswered_ = false;
        awaitingPurgeAnswer_ = true;
        runLocalLoop(openLoop_, kPurgeAnswerExtra + roundTrip_);
        awaitingPurgeAnswer_ = false;
    }
}

void NetworkPort::write(const char* bytes, qint64 count)
{
    if (!isOpen() || count <= 0)
        return;
    if (address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        const std::string escaped = telnet::escapeData(std::string_view(bytes, std::size_t(count)));
        socket_.write(escaped.data(), qint64(escaped.size()));
    } else {
        socket_.write(bytes, count);
        if (!answerClock_.isValid())
            answerClock_.start();
    }
}

qint64 NetworkPort::bytesToWrite() const
{
    return isOpen() ? socket_.bytesToWrite() + socket_.encryptedBytesToWrite() : 0;
}

QByteArray NetworkPort::readAll()
{
    if (!isOpen())
        return {};
    return std::exchange(unread_, QByteArray{});
}

bool NetworkPort::restartForBootLoader()
{
    if (isOpen()) {
        // The boot-loader's greeting is preceded by a purge of both sides in any case;
        // here only what arrived meanwhile goes.
        purgeRead();
        return true;
    }
    if (!address_)
        return open();
    // A telnet server behind a raw name stays refused: nothing more goes to it.
    if (telnetSeenOnRaw_)
        return false;
    // The server may not yet have let go of the connection that ended: it answers
    // "in use" for a moment.
    QElapsedTimer since;
    since.start();
    for (;;) {
        if (connectOnce())
            return true;
        if (openFailure_.cause != PortOpenFailure::Cause::InUseByOtherClient ||
            since.elapsed() >= kInUseRetryWindow.count())
            return false;
        QEventLoop* loop = nullptr;
        runLocalLoop(loop, kInUseRetryPause);
    }
}

} // namespace vantrel
