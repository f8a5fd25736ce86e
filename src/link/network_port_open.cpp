// The network port's open: the stages its scheme needs, run one after the other, each
// hearing the line while it runs (see network_port.h).

#include "link/network_port.h"

#include "link/com_port_negotiation.h"
#include "link/host_connect.h"
#include "link/old_callers_wait.h"
#include "link/raw_listen.h"
#include "link/round_trips.h"
#include "link/tls_handshake.h"
#include "link/tls_listen.h"

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace vantrel {

namespace {

// Between connects while a server still holds the connection it lost.
constexpr auto kInUseRetryPause = std::chrono::milliseconds{50};

} // namespace

bool NetworkPort::open()
{
    close();
    return waitForOldCallers(openAsync());
}

QCoro::Task<bool> NetworkPort::openAsync()
{
    closeInBackground();
    bool opened = false;
    if (prepareOpen())
        opened = co_await connectOnce();
    // What awaits the open goes on from the event loop, not inside the socket's signal
    // that ended it.
    co_await EventLoopHop(*this);
    co_return opened;
}

bool NetworkPort::prepareOpen()
{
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
            PortOpenFailure failure;
            failure.cause = PortOpenFailure::Cause::TlsCredentials;
            failure.systemText = problem.systemText;
            failure.credentials = problem;
            return fail(failure);
        }
    }
    return true;
}

QCoro::Task<bool> NetworkPort::connectOnce()
{
    openFailure_ = PortOpenFailure{};
    openFailure_.device = QString::fromStdString(address_->hostAndPort());
    openFailure_.tls = address_->tls;
    openFailure_.host = QString::fromStdString(address_->host);
    decoder_ = telnet::Decoder{};
    unread_.clear();
    heard_ = ListenHeard{};
    heard_.address = *address_;
    heard_.clientCertificateGiven = !tls_.certificate.isNull();
    rawHead_.reset();
    if (address_->protocol == NetworkAddress::Protocol::Rfc2217)
        rawHead_.markDecided();
    openStopped_ = false;
    answerClock_.invalidate();
    const bool opened = co_await openThroughStages();
    if (stage_)
        stage_.release()->deleteLater();
    co_return opened;
}

QCoro::Task<bool> NetworkPort::openThroughStages()
{
    phase_ = Phase::Connecting;
    auto connecting =
        std::make_unique<HostConnect>(*socket_, address_->host, address_->port, kConnectTimeout);
    const HostConnect& connected = *connecting;
    // Each stage's end is awaited into a variable: GCC 12 destroys the task of a co_await
    // in an if's condition twice.
    const bool hostReached = co_await pass(std::move(connecting));
    if (!hostReached)
        co_return false;
    const std::chrono::milliseconds connectTook = connected.connectTook();

    phase_ = Phase::Listening;
    if (address_->tls) {
        auto listening = std::make_unique<TlsListen>(*address_, connectTook);
        const TlsListen& listened = *listening;
        const bool silenceHeard = co_await pass(std::move(listening));
        if (!silenceHeard)
            co_return false;
        phase_ = Phase::Handshake;
        auto handshake = std::make_unique<TlsHandshake>(
            *socket_, *address_, tls_,
            QString::fromStdString(tlsCredentialsForPort(deviceName()).keyFile), listened.bound());
        const TlsHandshake& shaken = *handshake;
        const bool handshakeDone = co_await pass(std::move(handshake));
        if (!handshakeDone)
            co_return false;
        roundTrip_ = std::max(roundTrip_, shaken.took());
        phase_ = Phase::Listening;
        if (shaken.peerClosed()) {
            heard_.peerClosed = true;
            heard_.closeReason = shaken.closeReason();
        }
    }

    if (address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        auto negotiating = std::make_unique<ComPortNegotiation>(*socket_);
        const ComPortNegotiation& negotiated = *negotiating;
        const bool comPortAgreed = co_await pass(std::move(negotiating));
        if (!comPortAgreed)
            co_return false;
        if (negotiated.roundTrip())
            roundTrip_ = *negotiated.roundTrip();
    } else if (!heard_.peerClosed) {
        // Inside TLS, a server that weighs the client certificate after the handshake
        // closes one round trip later.
        const auto bound = address_->tls ? kRawOpenListen + roundTrip_ : kRawOpenListen;
        const bool nothingRefused = co_await pass(std::make_unique<RawListen>(bound));
        if (!nothingRefused)
            co_return false;
    }
    if (const auto refusal = refusalAfterListening(heard_)) {
        phase_ = Phase::Closed;
        socket_->abort();
        co_return fail(*refusal);
    }
    finishOpen();
    co_return true;
}

QCoro::Task<bool> NetworkPort::pass(std::unique_ptr<OpenStage> stage)
{
    if (stage_)
        stage_.release()->deleteLater();
    stage_ = std::move(stage);
    OpenStage& running = *stage_;
    bool succeeded = false;
    if (!openStopped_) {
        // What the line said before this stage began still counts for it.
        succeeded = co_await runStage(running, [this, &running] {
            if (heard_.peerClosed)
                running.heardClose(heard_.closeReason);
        });
    }
    if (succeeded && !openStopped_)
        co_return true;
    phase_ = Phase::Closed;
    socket_->abort();
    if (openStopped_ || running.failure().cause == PortOpenFailure::Cause::Stopped)
        co_return fail(PortOpenFailure::Cause::Stopped);
    PortOpenFailure failure = running.failure();
    if (failure.cause == PortOpenFailure::Cause::NotRfc2217Server)
        failure.suggestedName =
            nameWithScheme(*address_, NetworkAddress::Protocol::RawTcp, address_->tls);
    co_return fail(failure);
}

void NetworkPort::finishOpen()
{
    phase_ = Phase::Open;
    if (address_->tls || address_->protocol == NetworkAddress::Protocol::Rfc2217)
        rememberRoundTrip(address_->hostAndPort(), roundTrip_);
    openedClock_.start();
    heard_.text.clear();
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

bool NetworkPort::fail(PortOpenFailure failure)
{
    failure.device = openFailure_.device;
    failure.tls = openFailure_.tls;
    failure.host = openFailure_.host;
    phase_ = Phase::Closed;
    openFailure_ = std::move(failure);
    unread_.clear();
    return false;
}

bool NetworkPort::fail(PortOpenFailure::Cause cause, const QString& systemText)
{
    PortOpenFailure failure;
    failure.cause = cause;
    failure.systemText = systemText;
    return fail(std::move(failure));
}

void NetworkPort::abortOpen()
{
    if (phase_ == Phase::Open)
        return;
    openStopped_ = true;
    if (stage_ && !stage_->hasEnded())
        stage_->stop();
}

bool NetworkPort::restartForBootLoader()
{
    return waitForOldCallers(restartForBootLoaderAsync());
}

QCoro::Task<bool> NetworkPort::restartForBootLoaderAsync()
{
    if (isOpen()) {
        // The boot-loader's greeting is preceded by a purge of both sides in any case;
        // here only what arrived meanwhile goes.
        purgeRead();
        co_return true;
    }
    if (!address_) {
        const bool opened = co_await openAsync();
        co_return opened;
    }
    // A telnet server behind a raw name stays refused: nothing more goes to it.
    if (heard_.telnetOnRaw)
        co_return false;
    // The server may not yet have let go of the connection that ended: it answers
    // "in use" for a moment.
    QElapsedTimer since;
    since.start();
    bool opened = false;
    for (;;) {
        opened = co_await connectOnce();
        if (opened || openFailure_.cause != PortOpenFailure::Cause::InUseByOtherClient ||
            since.elapsed() >= kInUseRetryWindow.count())
            break;
        co_await QCoro::sleepFor(kInUseRetryPause);
    }
    co_await EventLoopHop(*this);
    co_return opened;
}

} // namespace vantrel
