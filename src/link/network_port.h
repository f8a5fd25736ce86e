#pragma once
// A reader behind a serial device server, over TCP: "tcp://HOST:PORT" carries the
// reader's bytes as they are; "rfc2217://HOST:PORT" speaks telnet with the
// COM-PORT-OPTION, the telnet framing kept inside this class. "tls://" and
// "rfc2217+tls://" are the same inside TLS: the server's certificate is checked (and the
// client's sent when asked) before any byte of the reader's, and never a clear byte.
//
// Everything is event-driven on QTcpSocket; the waits of open() run a local event loop
// like the exchange's own waits.

#include "core/port_address.h"
#include "core/telnet_codec.h"
#include "link/tls_setup.h"
#include "link/transport.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QSslSocket>

#include <chrono>
#include <optional>

class QEventLoop;

namespace vantrel {

// No answer to a connect within this time is an open failure.
inline constexpr auto kConnectTimeout = std::chrono::milliseconds{3000};
// How long an RFC 2217 open waits, once the server agreed to the COM-PORT-OPTION, for its
// answer to the baud rate, the round trip it measures; a server that agreed and gives no
// answer is used all the same. A server that does not agree within the connect time-out
// is no RFC 2217 server and is refused.
inline constexpr auto kNegotiationAnswerWait = std::chrono::milliseconds{1000};
// How long a raw open listens for a server that answers with a text and a close (a port
// in use). Telnet negotiation is recognised whenever it comes.
inline constexpr auto kRawOpenListen = std::chrono::milliseconds{100};
// How long the boot-loader's restart retries a server that still holds the connection
// it just lost ("in use").
inline constexpr auto kInUseRetryWindow = std::chrono::milliseconds{1000};
// A TLS open's listening before its hello, and its wait for the hello's first answer (see
// NetworkPort::tlsListenBound): at least kTlsSilenceListen on a path whose round trip is
// known, kTlsFirstContactListen on a first contact, never more than kTlsListenLimit.
inline constexpr auto kTlsSilenceListen = std::chrono::milliseconds{100};
inline constexpr auto kTlsFirstContactListen = std::chrono::milliseconds{1000};
inline constexpr auto kTlsListenLimit = kConnectTimeout;
// A TLS server's first answer to the hello is awaited the listening's bound and this much
// more, a slow device server's signing.
inline constexpr auto kTlsAnswerAllowance = std::chrono::milliseconds{500};

class NetworkPort : public Transport
{
    Q_OBJECT
public:
    explicit NetworkPort(QObject* parent = nullptr);
    ~NetworkPort() override;

    bool open() override;
    void abortOpen() override;
    const PortOpenFailure& openFailure() const override { return openFailure_; }
    void close() override;
    bool isOpen() const override { return phase_ == Phase::Open; }

    void purgeRead() override;
    // Also asks an RFC 2217 server to purge what it received from the device (PURGE-DATA).
    void purgeReadWrite() override;
    void write(const char* bytes, qint64 count) override;
    qint64 bytesToWrite() const override;
    QByteArray readAll() override;

    // Keeps the connection and purges; connects again when it is gone.
    bool restartForBootLoader() override;
    std::chrono::milliseconds roundTrip() const override { return roundTrip_; }

private:
    enum class Phase { Closed, Connecting, Listening, Handshake, Open };

    // One open, step by step: the state reset, the name looked up and connected, the
    // RFC 2217 negotiation or the raw line's listening for a refusal, then open.
    bool connectOnce();
    void resetOpenState();
    // False when the server does not agree to the COM-PORT-OPTION (or the open was stopped).
    bool negotiateComPort();
    // The server refused us while we listened: it closed (with or without a word), spoke
    // telnet on a raw port, or answered our plain bytes in TLS.
    bool refuseAfterListening();
    void finishOpen();
    bool startTls(std::chrono::milliseconds connectTook);
    // How long a TLS open listens for a server that speaks first; nothing when the path is
    // too slow to tell within kTlsListenLimit.
    std::optional<std::chrono::milliseconds>
    tlsListenBound(std::chrono::milliseconds connectTook) const;
    bool failTlsHandshake(bool helloAnswered);
    bool namesChecked(const QSslCertificate& peer) const;
    bool failPlainPeerClosed();
    void checkCertificate(const QList<QSslError>& errors);
    QString nameWithScheme(NetworkAddress::Protocol protocol, bool tls) const;
    bool connectToAddresses(const QList<QHostAddress>& addresses, QElapsedTimer& since);
    bool lookUpHost(QList<QHostAddress>* addresses);
    bool failConnect();
    void stopOnTelnet();
    bool takeRawArrival(QByteArray& bytes);
    bool fail(PortOpenFailure::Cause cause, const QString& systemText = {});
    // The open was stopped (abortOpen): the connection is dropped, the open fails.
    bool stopOpen();
    void waitForOpenStep(std::chrono::milliseconds limit);
    void readSocket();
    void handleSocketError(QAbstractSocket::SocketError error);
    void handleDisconnected();
    void endOpenWait();
    void takeServerAnswers(const std::vector<telnet::Event>& events);
    QString serverTextSoFar() const;

    QSslSocket socket_;
    Phase phase_ = Phase::Closed;
    std::optional<NetworkAddress> address_;
    PortOpenFailure openFailure_;
    telnet::Decoder decoder_;
    // The reader's bytes not yet read; bounded, so that a server that floods us is held
    // to a tail.
    QByteArray unread_;
    // Everything the peer sent before the open completed (bounded): a refusal text.
    QByteArray openText_;
    bool telnetSeenOnRaw_ = false;
    // Raw TCP: the connection's first bytes, until they show whether a telnet server
    // speaks (it opens with its negotiation, whenever that arrives).
    QByteArray rawHead_;
    bool rawHeadChecked_ = false;
    // RFC 2217: the server agreed to the COM-PORT-OPTION (DO, or an answer of it), or
    // refused it (DONT).
    bool comPortAgreed_ = false;
    bool comPortRefused_ = false;
    // Raw TCP: the first write after the last arrival, from which the answer time of the
    // reader is taken end to end (the connect is answered by whatever forwards it).
    QElapsedTimer answerClock_;
    std::optional<std::chrono::milliseconds> fastestAnswer_;
    bool baudAnswered_ = false;
    bool awaitingPurgeAnswer_ = false;
    bool purgeAnswered_ = false;
    bool peerClosed_ = false;
    bool openStopped_ = false;
    QString peerCloseReason_;
    // The local loop of a wait in open() or for a purge's answer.
    QEventLoop* openLoop_ = nullptr;
    QElapsedTimer stepClock_;
    std::chrono::milliseconds roundTrip_{0};
    // TLS: the credentials loaded at open(), and why the server's certificate was
    // refused during the handshake.
    LoadedTlsCredentials tls_;
    std::optional<PortOpenFailure> certificateFailure_;
    // Whether any byte came from the server on this connection: a TLS server named as a
    // plain port closes on our first bytes without one.
    bool anyByteReceived_ = false;
    // TLS: the alert the server sent, when it said why it ends the connection.
    std::optional<QSsl::AlertType> alertReceived_;
    // Since the open completed: a close soon after it is the server's answer to the open.
    QElapsedTimer openedClock_;
};

} // namespace vantrel
