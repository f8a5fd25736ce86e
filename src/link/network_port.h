#pragma once
// A reader behind a serial device server, over TCP: "tcp://HOST:PORT" carries the
// reader's bytes as they are; "rfc2217://HOST:PORT" speaks telnet with the
// COM-PORT-OPTION, the telnet framing kept inside this class. "tls://" and
// "rfc2217+tls://" are the same inside TLS: the server's certificate is checked (and the
// client's sent when asked) before any byte of the reader's, and never a clear byte.
//
// An open is a pipeline of stages chosen by the scheme: the host looked up and connected
// (HostConnect); inside TLS the listening before the hello (TlsListen) and the handshake
// (TlsHandshake); then the RFC 2217 negotiation (ComPortNegotiation) or the raw line's
// listening for a refusal (RawListen). Each stage is event-driven; this class reads the
// line, tells the running stage what it hears, and carries the reader's bytes once open.

#include "core/port_address.h"
#include "core/telnet_codec.h"
#include "link/listen_refusal.h"
#include "link/network_open_times.h"
#include "link/open_stage.h"
#include "link/raw_head.h"
#include "link/tls_setup.h"
#include "link/transport.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace vantrel {

class NetworkPort : public Transport
{
    Q_OBJECT
public:
    explicit NetworkPort(QObject* parent = nullptr);
    ~NetworkPort() override;

    bool open() override;
    QCoro::Task<bool> openAsync() override;
    void abortOpen() override;
    const PortOpenFailure& openFailure() const override { return openFailure_; }
    void close() override;
    void closeInBackground() override;
    bool isOpen() const override { return phase_ == Phase::Open; }

    void purgeRead() override;
    // Also asks an RFC 2217 server to purge what it received from the device (PURGE-DATA),
    // and waits for its answer.
    void purgeReadWrite() override;
    QCoro::Task<> purgeReadWriteAsync() override;
    void write(const char* bytes, qint64 count) override;
    qint64 bytesToWrite() const override;
    QByteArray readAll() override;

    // Keeps the connection and purges; connects again when it is gone.
    bool restartForBootLoader() override;
    QCoro::Task<bool> restartForBootLoaderAsync() override;
    std::chrono::milliseconds roundTrip() const override { return roundTrip_; }

signals:
    // The RFC 2217 server answered the purge, or its time is up.
    void purgeSettled();

private:
    enum class Phase { Closed, Connecting, Listening, Handshake, Open };

    // The name read and the credentials loaded; false (with the failure) when either is
    // wrong.
    bool prepareOpen();
    QCoro::Task<bool> connectOnce();
    QCoro::Task<bool> openThroughStages();
    // Runs `stage` as the one that hears the line now; false (with the open failed) when
    // it fails or the open was stopped.
    QCoro::Task<bool> pass(std::unique_ptr<OpenStage> stage);
    void finishOpen();
    bool fail(PortOpenFailure failure);
    bool fail(PortOpenFailure::Cause cause, const QString& systemText = {});
    void readSocket();
    bool takeRawArrival(QByteArray& bytes);
    void stopOnTelnet();
    void takeServerAnswers(const std::vector<telnet::Event>& events);
    void handleSocketError(QAbstractSocket::SocketError error);
    void handleDisconnected();
    // Ends the wait for a purge's answer: it came, its time is up, or the line is gone.
    void settlePurge();
    QCoro::Task<> drainClose();
    bool beginClose();
    // A socket of its own for each connection that may outlive its close (see
    // closeInBackground); its signals reach the port while it is the port's.
    void takeNewSocket();

    std::unique_ptr<QSslSocket> socket_;
    Phase phase_ = Phase::Closed;
    std::optional<NetworkAddress> address_;
    PortOpenFailure openFailure_;
    // The stage that hears the line while the open runs; stages that ended go with
    // deleteLater (the open goes on inside their signal).
    std::unique_ptr<OpenStage> stage_;
    bool openStopped_ = false;
    telnet::Decoder decoder_;
    RawHead rawHead_;
    // What the server said on this connection so far: before the open completed, what
    // its refusal is judged by; after it, what the loss of the line is.
    ListenHeard heard_;
    // The reader's bytes not yet read; bounded, so that a server that floods us is held
    // to a tail.
    QByteArray unread_;
    // Raw TCP: the first write after the last arrival, from which the answer time of the
    // reader is taken end to end (the connect is answered by whatever forwards it).
    QElapsedTimer answerClock_;
    std::optional<std::chrono::milliseconds> fastestAnswer_;
    std::chrono::milliseconds roundTrip_{0};
    // TLS: the credentials loaded at open().
    LoadedTlsCredentials tls_;
    // Since the open completed: a close soon after it is the server's answer to the open.
    QElapsedTimer openedClock_;
    // RFC 2217: a purge's answer awaited, up to the timer.
    QTimer purgeTimer_;
    bool awaitingPurgeAnswer_ = false;
};

} // namespace vantrel
