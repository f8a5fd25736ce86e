#include "link/network_port.h"

#include "link/close_after_open.h"
#include "link/com_port_negotiation.h"
#include "link/old_callers_wait.h"

#include <QCoro/QCoroSignal>
#include <QThread>

#include <algorithm>
#include <string_view>

namespace vantrel {

namespace {

// Bytes the reader sent that nobody has read yet are kept up to this much; a server that
// sends without end loses its oldest bytes, never our memory.
constexpr qsizetype kUnreadLimit = qsizetype{64} * 1024;
// A purge's answer is awaited this long beyond the round trip.
constexpr auto kPurgeAnswerExtra = std::chrono::milliseconds{50};
// A close waits this long for queued bytes to leave.
constexpr auto kCloseDrainWait = std::chrono::milliseconds{500};

void appendBounded(QByteArray& buffer, const QByteArray& bytes, qsizetype limit)
{
    buffer.append(bytes);
    if (buffer.size() > limit)
        buffer.remove(0, buffer.size() - limit);
}

} // namespace

NetworkPort::NetworkPort(QObject* parent) : Transport(parent)
{
    takeNewSocket();
    purgeTimer_.setSingleShot(true);
    connect(&purgeTimer_, &QTimer::timeout, this, &NetworkPort::settlePurge);
}

NetworkPort::~NetworkPort()
{
    phase_ = Phase::Closed;
    stage_.reset();
    socket_->abort();
}

void NetworkPort::takeNewSocket()
{
    socket_ = std::make_unique<QSslSocket>();
    // Qt reads no more than this ahead of us: a server that floods the connection is held
    // back by TCP instead of filling our memory.
    socket_->setReadBufferSize(kUnreadLimit);
    connect(socket_.get(), &QSslSocket::alertReceived, this,
            [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                if (!heard_.alert)
                    heard_.alert = type;
            });
    connect(socket_.get(), &QTcpSocket::readyRead, this, &NetworkPort::readSocket);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &NetworkPort::handleSocketError);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &NetworkPort::handleDisconnected);
}

void NetworkPort::readSocket()
{
    if (phase_ == Phase::Closed || phase_ == Phase::Connecting || phase_ == Phase::Handshake)
        return;
    QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty())
        return;
    heard_.anyByteReceived = true;
    if (address_->tls && !socket_->isEncrypted()) {
        // Before our hello: a plain server speaking first.
        appendBounded(heard_.text, bytes, kOpenTextLimit);
        if (stage_)
            stage_->heardBytes(heard_.text);
        return;
    }
    const bool wasOpen = phase_ == Phase::Open;
    QByteArray data;
    std::vector<telnet::Event> events;
    if (address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        std::string decoded;
        decoder_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())), decoded,
                      events);
        data = QByteArray(decoded.data(), qsizetype(decoded.size()));
    } else {
        if (!takeRawArrival(bytes))
            return;
        data = bytes;
    }
    if (!data.isEmpty()) {
        if (phase_ == Phase::Listening)
            appendBounded(heard_.text, data, kOpenTextLimit);
        appendBounded(unread_, data, kUnreadLimit);
    }
    // The server's answers may end the open's negotiation, and the open with it.
    takeServerAnswers(events);
    if (wasOpen && isOpen() && !data.isEmpty())
        emit readyRead();
}

// Raw TCP: what arrived, before anyone reads it. False when nothing is left to take (held
// for the decision, or the port refused).
bool NetworkPort::takeRawArrival(QByteArray& bytes)
{
    switch (rawHead_.take(bytes)) {
    case RawHead::Verdict::Held:
        return false;
    case RawHead::Verdict::Telnet:
        stopOnTelnet();
        return false;
    case RawHead::Verdict::Reader:
        break;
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
    heard_.telnetOnRaw = true;
    if (phase_ == Phase::Listening) {
        if (stage_)
            stage_->heardTelnetOnRaw();
        return;
    }
    phase_ = Phase::Closed;
    unread_.clear();
    socket_->abort();
    settlePurge();
    openFailure_.cause = PortOpenFailure::Cause::TelnetOnRawPort;
    openFailure_.suggestedName =
        nameWithScheme(*address_, NetworkAddress::Protocol::Rfc2217, address_->tls);
    LineLoss loss;
    loss.kind = LineLoss::Kind::TelnetOnRawPort;
    loss.device = openFailure_.device;
    loss.suggestedName = openFailure_.suggestedName;
    emit lineLost(loss);
}

void NetworkPort::takeServerAnswers(const std::vector<telnet::Event>& events)
{
    if (events.empty())
        return;
    if (phase_ == Phase::Listening && stage_)
        stage_->heardTelnet(events);
    if (awaitingPurgeAnswer_ &&
        std::any_of(events.begin(), events.end(), [](const telnet::Event& event) {
            return isComPortAnswer(event, telnet::kPurgeData);
        }))
        settlePurge();
}

void NetworkPort::handleSocketError(QAbstractSocket::SocketError error)
{
    // While connecting and in the handshake, the stage watches the socket itself.
    if (phase_ == Phase::Closed || phase_ == Phase::Connecting || phase_ == Phase::Handshake)
        return;
    // A close by the server is said as such; anything else in the system's words.
    if (error != QAbstractSocket::RemoteHostClosedError)
        heard_.closeReason = socket_->errorString();
    handleDisconnected();
}

void NetworkPort::handleDisconnected()
{
    if (phase_ == Phase::Closed || phase_ == Phase::Connecting || phase_ == Phase::Handshake)
        return;
    // What came before the close is still the reader's (or the server's last word).
    readSocket();
    if (phase_ == Phase::Listening) {
        heard_.peerClosed = true;
        if (stage_)
            stage_->heardClose(heard_.closeReason);
        return;
    }
    if (phase_ != Phase::Open)
        return;
    phase_ = Phase::Closed;
    socket_->abort();
    settlePurge();
    const bool soonAfterOpen =
        openedClock_.isValid() &&
        openedClock_.elapsed() < (kNegotiationAnswerWait + 2 * roundTrip_).count();
    emit lineLost(lossOnClose(heard_, soonAfterOpen));
}

void NetworkPort::close()
{
    if (beginClose())
        waitForOldCallers(drainClose());
    socket_->abort();
}

QCoro::Task<> NetworkPort::drainClose()
{
    co_await qCoro(socket_.get(), &QAbstractSocket::disconnected, kCloseDrainWait);
}

void NetworkPort::closeInBackground()
{
    if (!beginClose()) {
        socket_->abort();
        return;
    }
    // The connection goes on by itself until its bytes have left (or the drain's time is
    // up), and the port takes a new socket for its next open.
    QSslSocket* draining = socket_.release();
    draining->disconnect(this);
    connect(draining, &QAbstractSocket::disconnected, draining, &QObject::deleteLater);
    QTimer::singleShot(kCloseDrainWait, draining, [draining] {
        draining->abort();
        draining->deleteLater();
    });
    // A thread that ends first still deletes it: it runs the deletions posted while it
    // finishes.
    connect(QThread::currentThread(), &QThread::finished, draining, &QObject::deleteLater,
            Qt::DirectConnection);
    takeNewSocket();
}

// Bytes already written still go out, as on a serial port: a graceful close lets Qt's
// buffer reach the system first. True while that is still under way.
bool NetworkPort::beginClose()
{
    if (stage_ && !stage_->hasEnded())
        abortOpen();
    const bool wasConnected = phase_ == Phase::Open || phase_ == Phase::Listening;
    phase_ = Phase::Closed;
    unread_.clear();
    settlePurge();
    if (!wasConnected || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    socket_->readAll();
    socket_->disconnectFromHost();
    return socket_->state() != QAbstractSocket::UnconnectedState;
}

void NetworkPort::purgeRead()
{
    if (!isOpen())
        return;
    // Through the decoder, so that a telnet command split by the purge is still taken out.
    QByteArray bytes = socket_->readAll();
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
    waitForOldCallers(purgeReadWriteAsync());
}

QCoro::Task<> NetworkPort::purgeReadWriteAsync()
{
    purgeRead();
    if (!isOpen() || address_->protocol != NetworkAddress::Protocol::Rfc2217)
        co_return;
    // The server's receive buffer only: a purge of its transmit side is carried out after
    // it has passed on our next bytes (ser2net lost the boot-loader's greeting that way),
    // and what we queued before has long left at 9600 baud.
    const std::string purge =
        telnet::comPortCommand(telnet::kPurgeData, std::string(1, char(telnet::kPurgeReceive)));
    socket_->write(purge.data(), qint64(purge.size()));
    // Bytes sent after it could be answered before ser2net has carried the purge out, and
    // the answer purged with the rest: the purge's own answer is awaited, as long as an
    // answer could take, and no longer.
    awaitingPurgeAnswer_ = true;
    purgeTimer_.start(kPurgeAnswerExtra + roundTrip_);
    co_await qCoro(this, &NetworkPort::purgeSettled);
    co_await EventLoopHop(*this);
}

void NetworkPort::settlePurge()
{
    if (!awaitingPurgeAnswer_)
        return;
    awaitingPurgeAnswer_ = false;
    purgeTimer_.stop();
    emit purgeSettled();
}

void NetworkPort::write(const char* bytes, qint64 count)
{
    if (!isOpen() || count <= 0)
        return;
    if (address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        const std::string escaped = telnet::escapeData(std::string_view(bytes, std::size_t(count)));
        socket_->write(escaped.data(), qint64(escaped.size()));
    } else {
        socket_->write(bytes, count);
        if (!answerClock_.isValid())
            answerClock_.start();
    }
}

qint64 NetworkPort::bytesToWrite() const
{
    return isOpen() ? socket_->bytesToWrite() + socket_->encryptedBytesToWrite() : 0;
}

QByteArray NetworkPort::readAll()
{
    if (!isOpen())
        return {};
    return std::exchange(unread_, QByteArray{});
}

} // namespace vantrel
