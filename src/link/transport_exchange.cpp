#include "link/transport_exchange.h"

#include "core/port_address.h"
#include "link/network_port.h"
#include "link/serial_port.h"

#include <QMetaObject>

#include <algorithm>
#include <cassert>

namespace vantrel {

namespace {

// What arrives is kept up to this much: no reply is this long, and a peer that floods the
// line (a device server can send far faster than a reader) keeps only its latest bytes.
constexpr qsizetype kReceivedLimit = qsizetype{1024} * 1024;

} // namespace

// Suspends the awaiting coroutine until the wait in progress ends; a wait that has already
// ended (a reply that came with the send itself) does not suspend at all.
class TransportExchange::WaitEnd
{
public:
    explicit WaitEnd(TransportExchange& link) : link_(link) {}
    bool await_ready() const noexcept { return !link_.waiting_; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { link_.waiter_ = waiter; }
    void await_resume() const noexcept {}

private:
    TransportExchange& link_;
};

TransportExchange::TransportExchange(const QString& portName, QObject* parent)
    : QObject(parent), name_(portName)
{
    if (isNetworkPortName(portName.toStdString()))
        ownTransport_ = std::make_unique<NetworkPort>();
    else
        ownTransport_ = std::make_unique<SerialPort>();
    transport_ = ownTransport_.get();
    connectTransport();
}

TransportExchange::TransportExchange(Transport& transport, const QString& portName, QObject* parent)
    : QObject(parent), name_(portName), transport_(&transport)
{
    connectTransport();
}

void TransportExchange::connectTransport()
{
    transport_->setDeviceName(name_);
    timer_.setSingleShot(true);
    // The boot-loader's 50 ms wait is a real figure.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { endWait(End::Time); });
    connect(transport_, &Transport::readyRead, this, &TransportExchange::takeArrivedBytes);
    connect(transport_, &Transport::lineLost, this, [this](const LineLoss& loss) {
        lineLoss_ = loss;
        // A wait for a reply on a dead line would only run out its time; a pause goes on.
        if (awaitingReply_)
            endWait(End::LineGone);
    });
}

TransportExchange::~TransportExchange()
{
    timer_.stop();
    // A port owned elsewhere is its owner's to close: it may already serve another open.
    if (ownTransport_)
        transport_->closeInBackground();
}

void TransportExchange::beginWait()
{
    assert(!waiting_ && "one job at a time awaits a link");
    waiting_ = true;
    waiter_ = nullptr;
}

void TransportExchange::endWait(End how)
{
    if (!waiting_)
        return;
    waiting_ = false;
    awaitingReply_ = false;
    end_ = how;
    timer_.stop();
    if (const std::coroutine_handle<> waiter = std::exchange(waiter_, nullptr)) {
        // Resumed from the event loop: the job's next step must not run inside the
        // transport's signal (or inside stop(), called by a front end).
        QMetaObject::invokeMethod(
            this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> TransportExchange::open(std::chrono::milliseconds extraPause)
{
    transport_->closeInBackground();
    co_await pause(kOpenStepPause);
    transport_->setBaudRate(9600);
    co_await pause(kOpenStepPause);
    transport_->setDeviceName(name_);
    if (extraPause.count() > 0)
        co_await pause(extraPause);
    linkOpenFailure_.reset();
    lineLoss_.reset();
    // A stop during the pauses ends the steps before anything is opened.
    if (stopped_) {
        PortOpenFailure failure;
        failure.cause = PortOpenFailure::Cause::Stopped;
        linkOpenFailure_ = failure;
        co_return false;
    }
    // Awaited into a variable: GCC 12 destroys the task of a co_await in an if's condition
    // twice.
    const bool opened = co_await transport_->openAsync();
    if (opened)
        co_return true;
    PortOpenFailure failure = withDescriptorShortage(transport_->openFailure());
    if (failure.cause == PortOpenFailure::Cause::TooManyOpenFiles)
        linkOpenFailure_ = std::move(failure);
    co_return false;
}

const PortOpenFailure& TransportExchange::openFailure() const
{
    return linkOpenFailure_ ? *linkOpenFailure_ : transport_->openFailure();
}

QCoro::Task<ExchangeReply> TransportExchange::sendWait(std::string bytes, std::string expected,
                                                       std::chrono::milliseconds timeout)
{
    expected_ = QByteArray(expected.data(), qsizetype(expected.size()));
    isComplete_ = nullptr;
    return exchange(std::move(bytes), timeout);
}

QCoro::Task<ExchangeReply> TransportExchange::sendWaitUntil(std::string bytes,
                                                            ReplyComplete isComplete,
                                                            std::chrono::milliseconds timeout)
{
    expected_.clear();
    isComplete_ = std::move(isComplete);
    return exchange(std::move(bytes), timeout);
}

QCoro::Task<ExchangeReply> TransportExchange::exchange(std::string bytes,
                                                       std::chrono::milliseconds timeout)
{
    received_.clear();
    ExchangeReply reply;
    if (stopped_ || !transport_->isOpen()) {
        // Nothing can be sent or received: the time-out, without sitting it out.
        reply.stopped = stopped_;
        reply.timedOut = stopped_ || timeout.count() != 0;
        co_return reply;
    }
    // What arrived before this command cannot be its reply. The bytes leave only once the
    // event loop runs, after the coroutine is suspended, so no reply precedes the purge.
    transport_->purgeRead();
    if (timeout.count() == 0) {
        if (!bytes.empty())
            transport_->write(bytes.data(), qint64(bytes.size()));
        co_return reply;
    }
    beginWait();
    awaitingReply_ = true;
    timer_.start(timeout);
    if (!bytes.empty())
        transport_->write(bytes.data(), qint64(bytes.size()));
    if (!transport_->isOpen())
        endWait(End::LineGone); // the line failed while writing: nothing can arrive any more
    co_await WaitEnd(*this);
    reply.timedOut = end_ != End::Reply;
    reply.stopped = end_ == End::Stop;
    reply.received = received_.toStdString();
    co_return reply;
}

void TransportExchange::takeArrivedBytes()
{
    const QByteArray bytes = transport_->readAll();
    if (bytes.isEmpty())
        return;
    qsizetype before = received_.size();
    received_.append(bytes);
    if (received_.size() > kReceivedLimit) {
        const qsizetype excess = received_.size() - kReceivedLimit;
        received_.remove(0, excess);
        before = std::max<qsizetype>(0, before - excess);
    }
    if (awaitingReply_ && replyArrived(before))
        endWait(End::Reply);
}

bool TransportExchange::replyArrived(qsizetype searchedBefore) const
{
    if (isComplete_)
        return isComplete_(std::string_view(received_.constData(), std::size_t(received_.size())));
    if (expected_.isEmpty())
        return false;
    // Everything before `searchedBefore` was searched on earlier arrivals, so only the seam
    // and the new bytes can complete the expected text.
    const qsizetype from = std::max<qsizetype>(0, searchedBefore - (expected_.size() - 1));
    return received_.indexOf(expected_, from) >= 0;
}

std::string TransportExchange::received() const
{
    return received_.toStdString();
}

QCoro::Task<> TransportExchange::pause(std::chrono::milliseconds duration)
{
    if (stopped_ || duration.count() <= 0)
        co_return;
    beginWait();
    timer_.start(duration);
    co_await WaitEnd(*this);
}

bool TransportExchange::isOpen() const
{
    return transport_->isOpen();
}

bool TransportExchange::allWritten() const
{
    return transport_->isOpen() && transport_->bytesToWrite() == 0;
}

QCoro::Task<bool> TransportExchange::reopen()
{
    if (stopped_) {
        transport_->closeInBackground();
        co_return false;
    }
    const bool restarted = co_await transport_->restartForBootLoaderAsync();
    co_return restarted;
}

std::chrono::milliseconds TransportExchange::roundTrip() const
{
    return transport_->roundTrip();
}

QCoro::Task<> TransportExchange::purgeReadWrite()
{
    co_await transport_->purgeReadWriteAsync();
}

void TransportExchange::close()
{
    transport_->closeInBackground();
}

std::string TransportExchange::portName() const
{
    return name_.toStdString();
}

void TransportExchange::stop()
{
    stopped_ = true;
    // A device server may still be connecting: that ends now too.
    transport_->abortOpen();
    endWait(End::Stop);
}

} // namespace vantrel
