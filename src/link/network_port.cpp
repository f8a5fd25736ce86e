#include "link/network_port.h"

#include <QEventLoop>
#include <QTimer>

#include <string_view>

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

} // namespace

NetworkPort::NetworkPort(QObject* parent) : Transport(parent)
{
    connect(&socket_, &QTcpSocket::hostFound, this, [this] { stepClock_.restart(); });
    connect(&socket_, &QTcpSocket::connected, this, &NetworkPort::endOpenWait);
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkPort::readSocket);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkPort::handleSocketError);
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkPort::handleDisconnected);
}

NetworkPort::~NetworkPort()
{
    phase_ = Phase::Closed;
    socket_.abort();
}

bool NetworkPort::Open()
{
    Close();
    openFailure_ = PortOpenFailure{};
    roundTrip_ = std::chrono::milliseconds{0};
    address_ = parseNetworkPortName(deviceName().toStdString());
    if (!address_) {
        openFailure_.device = deviceName();
        return fail(PortOpenFailure::Cause::BadNetworkName);
    }
    return connectOnce();
}

bool NetworkPort::connectOnce()
{
    const bool rfc2217 = address_->protocol == NetworkAddress::Protocol::Rfc2217;
    openFailure_ = PortOpenFailure{};
    openFailure_.device = QString::fromStdString(address_->hostAndPort());
    decoder_ = telnet::Decoder{};
    unread_.clear();
    openText_.clear();
    telnetSeenOnRaw_ = false;
    baudAnswered_ = false;
    peerClosed_ = false;
    peerCloseReason_.clear();

    phase_ = Phase::Connecting;
    stepClock_.start();
    socket_.connectToHost(QString::fromStdString(address_->host), address_->port);
    if (socket_.state() != QAbstractSocket::ConnectedState && socket_.state() != QAbstractSocket::UnconnectedState)
        waitForOpenStep(kConnectTimeout);
    if (socket_.state() != QAbstractSocket::ConnectedState) {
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
    // From the host's address to the connection: one round trip of the handshake.
    roundTrip_ = std::chrono::milliseconds{stepClock_.elapsed()};

    phase_ = Phase::Listening;
    if (rfc2217) {
        stepClock_.restart();
        const std::string opening = telnet::comPortOpening();
        socket_.write(opening.data(), qint64(opening.size()));
        if (!peerClosed_)
            waitForOpenStep(kNegotiationAnswerWait);
    } else if (!peerClosed_) {
        waitForOpenStep(kRawOpenListen + roundTrip_);
    }

    if (telnetSeenOnRaw_) {
        phase_ = Phase::Closed;
        socket_.abort();
        return fail(PortOpenFailure::Cause::TelnetOnRawPort);
    }
    if (peerClosed_) {
        phase_ = Phase::Closed;
        socket_.abort();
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
    phase_ = Phase::Open;
    openText_.clear();
    if (!unread_.isEmpty()) {
        // Bytes of the reader that came with the open are announced once the caller
        // listens.
        QMetaObject::invokeMethod(this, [this] {
            if (isOpen() && !unread_.isEmpty())
                emit rxChar();
        }, Qt::QueuedConnection);
    }
    return true;
}

bool NetworkPort::fail(PortOpenFailure::Cause cause, const QString& systemText)
{
    phase_ = Phase::Closed;
    openFailure_.cause = cause;
    openFailure_.systemText = systemText;
    unread_.clear();
    return false;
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
    if (phase_ == Phase::Closed || phase_ == Phase::Connecting)
        return;
    const QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty())
        return;
    const bool rfc2217 = address_ && address_->protocol == NetworkAddress::Protocol::Rfc2217;
    QByteArray data;
    if (rfc2217) {
        std::string decoded;
        std::vector<telnet::Event> events;
        decoder_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())), decoded, events);
        data = QByteArray(decoded.data(), qsizetype(decoded.size()));
        takeServerAnswers(events);
    } else {
        data = bytes;
    }
    if (phase_ == Phase::Listening) {
        appendBounded(openText_, data.constData(), data.size(), kOpenTextLimit);
        if (!rfc2217 && telnet::opensWithNegotiation(std::string_view(openText_.constData(),
                                                                      std::size_t(openText_.size())))) {
            telnetSeenOnRaw_ = true;
            endOpenWait();
            return;
        }
    }
    if (data.isEmpty())
        return;
    appendBounded(unread_, data.constData(), data.size(), kUnreadLimit);
    if (phase_ == Phase::Open)
        emit rxChar();
}

void NetworkPort::takeServerAnswers(const std::vector<telnet::Event>& events)
{
    for (const telnet::Event& event : events) {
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
    if (phase_ == Phase::Connecting) {
        endOpenWait();
        return;
    }
    if (phase_ == Phase::Closed)
        return;
    peerCloseReason_ = error == QAbstractSocket::RemoteHostClosedError
                           ? QStringLiteral("the device server closed the connection")
                           : socket_.errorString();
    handleDisconnected();
}

void NetworkPort::handleDisconnected()
{
    if (phase_ == Phase::Closed || phase_ == Phase::Connecting)
        return;
    // What came before the close is still the reader's (or the server's last word).
    readSocket();
    if (peerCloseReason_.isEmpty())
        peerCloseReason_ = QStringLiteral("the device server closed the connection");
    if (phase_ == Phase::Listening) {
        peerClosed_ = true;
        endOpenWait();
        return;
    }
    phase_ = Phase::Closed;
    socket_.abort();
    endOpenWait();
    emit lineLost(peerCloseReason_);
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

void NetworkPort::Close()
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

void NetworkPort::PurgeRead()
{
    if (!isOpen())
        return;
    // Through the decoder, so that a telnet command split by the purge is still taken out.
    const QByteArray bytes = socket_.readAll();
    if (!bytes.isEmpty() && address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        std::string decoded;
        std::vector<telnet::Event> events;
        decoder_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())), decoded, events);
    }
    unread_.clear();
}

void NetworkPort::PurgeReadWrite()
{
    PurgeRead();
    if (isOpen() && address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        // The server's receive buffer only: a purge of its transmit side is carried out
        // after it has passed on our next bytes (ser2net lost the boot-loader's greeting
        // that way), and what we queued before has long left at 9600 baud.
        const std::string purge = telnet::comPortCommand(telnet::kPurgeData, std::string(1, char(telnet::kPurgeReceive)));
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

void NetworkPort::WriteBuf(const char* bytes, qint64 count)
{
    if (!isOpen() || count <= 0)
        return;
    if (address_->protocol == NetworkAddress::Protocol::Rfc2217) {
        const std::string escaped = telnet::escapeData(std::string_view(bytes, std::size_t(count)));
        socket_.write(escaped.data(), qint64(escaped.size()));
    } else {
        socket_.write(bytes, count);
    }
}

qint64 NetworkPort::bytesToWrite() const
{
    return isOpen() ? socket_.bytesToWrite() : 0;
}

QByteArray NetworkPort::ReadText()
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
        PurgeRead();
        return true;
    }
    if (!address_)
        return Open();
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
