#include "link/listening_line.h"

#include "core/port_address.h"
#include "link/network_port.h"
#include "link/serial_port.h"
#include "link/transport_exchange.h"

namespace vantrel {

namespace {

// A long listening stays flat in memory: only this much of what arrived is kept.
constexpr qsizetype kTailBytes = 4096;

} // namespace

ListeningLine::ListeningLine(QObject* parent) : QObject(parent)
{
    useTransportFor(QString());
}

ListeningLine::~ListeningLine()
{
    // Nothing awaits the session any more: it goes now, not from an event loop that may
    // not run again.
    session_.reset();
    transport_->closeInBackground();
}

QString ListeningLine::portNameFromListText(const QString& listText)
{
    const qsizetype blank = listText.indexOf(QLatin1Char(' '));
    return blank < 0 ? listText : listText.left(blank);
}

void ListeningLine::useTransportFor(const QString& portName)
{
    const bool network = isNetworkPortName(portName.toStdString());
    if (transport_ && network == (qobject_cast<NetworkPort*>(transport_.get()) != nullptr))
        return;
    if (transport_)
        transport_->closeInBackground();
    if (network)
        transport_ = std::make_unique<NetworkPort>();
    else
        transport_ = std::make_unique<SerialPort>();
    connect(transport_.get(), &Transport::readyRead, this, &ListeningLine::takeArrivedBytes);
    connect(transport_.get(), &Transport::lineLost, this, &ListeningLine::portLost);
}

void ListeningLine::endSession()
{
    listening_ = false;
    if (session_) {
        // The exchange may be the one whose event resumed the caller: it goes afterwards.
        QObject::disconnect(transport_.get(), nullptr, session_.get(), nullptr);
        session_.release()->deleteLater();
    }
}

QCoro::Task<bool> ListeningLine::open(QString portName, std::chrono::milliseconds extraPause)
{
    endSession();
    transport_->closeInBackground();
    useTransportFor(portName);
    tail_.clear();
    session_ = std::make_unique<TransportExchange>(*transport_, portName);
    TransportExchange& session = *session_;
    const bool opened = co_await session.open(extraPause);
    if (opened)
        co_await session.purgeReadWrite();
    openFailure_ = session.openFailure();
    if (opened && session.stopped()) {
        transport_->closeInBackground();
        openFailure_.cause = PortOpenFailure::Cause::Stopped;
    }
    if (!opened || session.stopped())
        co_return false;
    // From here on what arrives is the listener's, not the exchange's.
    QObject::disconnect(transport_.get(), nullptr, &session, nullptr);
    listening_ = true;
    co_return true;
}

QCoro::Task<> ListeningLine::settle(std::chrono::milliseconds duration)
{
    if (session_)
        co_await session_->pause(duration);
}

void ListeningLine::stop()
{
    if (session_)
        session_->stop();
}

QString ListeningLine::deviceName() const
{
    return transport_->deviceName();
}

bool ListeningLine::isOpen() const
{
    return transport_->isOpen();
}

void ListeningLine::close()
{
    endSession();
    transport_->closeInBackground();
}

Transport& ListeningLine::lendTransport(const QString& portName)
{
    close();
    useTransportFor(portName);
    tail_.clear();
    lent_ = true;
    return *transport_;
}

void ListeningLine::takeArrivedBytes()
{
    if (lent_ || !listening_)
        return; // the borrower, or the open under way, reads them
    const QByteArray bytes = transport_->readAll();
    if (bytes.isEmpty())
        return;
    tail_.append(bytes);
    if (tail_.size() > kTailBytes)
        tail_.remove(0, tail_.size() - kTailBytes);
    emit idleBytesArrived(bytes);
}

} // namespace vantrel
