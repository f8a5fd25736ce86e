/*
 * Resolves a host, then tries its addresses one after another on a borrowed socket until one
 * connects or the time runs out. Lookup results arrive in takeAddresses, which arms the deadline
 * and hooks up the socket. From there connectNext and takeSocketError alternate, one step per
 * address. Exhausted addresses, other socket errors and the deadline all meet in failConnect,
 * which picks the cause to report.
 */
#include "link/host_connect.h"

namespace vantrel {

HostConnect::HostConnect(QAbstractSocket& socket, std::string host, quint16 port,
                         std::chrono::milliseconds limit, QObject* parent)
    : OpenStage(parent), socket_(socket), lookup_(std::move(host), limit), port_(port),
      limit_(limit)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &HostConnect::failConnect);
    connect(&lookup_, &OpenStage::ended, this, &HostConnect::takeAddresses);
}

void HostConnect::begin()
{
    since_.start();
    nextAddress_ = 0;
    connectTook_ = std::chrono::milliseconds{0};
    lookup_.start();
}

void HostConnect::halt()
{
    deadline_.stop();
    // Cut before the stop, so that an end signalled by it cannot reach takeAddresses; joined again
    // for a later begin().
    lookup_.disconnect(this);
    lookup_.stop();
    connect(&lookup_, &OpenStage::ended, this, &HostConnect::takeAddresses);
    socket_.abort();
}

void HostConnect::takeAddresses()
{
    if (hasEnded())
        return;
    if (!lookup_.succeeded()) {
        fail(lookup_.failure());
        return;
    }
    addresses_ = lookup_.addresses();
    // The lookup's time counts against the limit: of 5000 ms, a lookup of 1200 ms leaves 3800 ms
    // for all addresses together.
    const auto left = limit_ - std::chrono::milliseconds{since_.elapsed()};
    if (left.count() <= 0) {
        fail(PortOpenFailure::Cause::ConnectTimeout);
        return;
    }
    deadline_.start(left);
    whileRunning(connect(&socket_, &QAbstractSocket::connected, this, [this] {
        deadline_.stop();
        // Restarted for each address, so refused attempts do not count: 40 ms refused, then 15 ms
        // accepted, gives 15.
        connectTook_ = std::chrono::milliseconds{attempt_.elapsed()};
        succeed();
    }));
    whileRunning(
        connect(&socket_, &QAbstractSocket::errorOccurred, this, &HostConnect::takeSocketError));
    connectNext();
}

void HostConnect::connectNext()
{
    // A queued call can arrive after the deadline has already ended the stage.
    if (hasEnded())
        return;
    if (nextAddress_ >= addresses_.size()) {
        failConnect();
        return;
    }
    attempt_.start();
    socket_.connectToHost(addresses_.at(nextAddress_++), port_);
}

// Another address is tried where this one refused or could not be reached; any other
// error ends the connect.
void HostConnect::takeSocketError(QAbstractSocket::SocketError error)
{
    if (hasEnded() || socket_.state() != QAbstractSocket::UnconnectedState)
        return;
    if (error != QAbstractSocket::ConnectionRefusedError &&
        error != QAbstractSocket::NetworkError) {
        failConnect();
        return;
    }
    // From the event loop: the socket is still inside its own signal.
    QMetaObject::invokeMethod(this, &HostConnect::connectNext, Qt::QueuedConnection);
}

void HostConnect::failConnect()
{
    if (hasEnded())
        return;
    deadline_.stop();
    // Read before abort(), which closes the socket and resets its error text.
    const QAbstractSocket::SocketError error = socket_.error();
    const QString text = socket_.errorString();
    // Still busy means the deadline struck mid-attempt; otherwise the last address's error
    // decides.
    const bool stillTrying = socket_.state() != QAbstractSocket::UnconnectedState;
    socket_.abort();
    if (stillTrying) {
        fail(PortOpenFailure::Cause::ConnectTimeout);
        return;
    }
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        fail(PortOpenFailure::Cause::HostNotFound, text);
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(PortOpenFailure::Cause::ConnectionRefused, text);
        break;
    default:
        fail(PortOpenFailure::Cause::Other, text);
        break;
    }
}

} // namespace vantrel
