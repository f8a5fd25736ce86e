#include "link/serial_link.h"

#include "core/port_address.h"
#include "link/network_port.h"
#include "link/serial_port.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace vantrel {

namespace {

// The reply timer's interval between exchanges.
constexpr auto kDefaultReplyInterval = std::chrono::milliseconds{1000};
// Bytes nobody waits for are kept only as a tail this long, so a long check session
// stays flat in memory.
constexpr qsizetype kIdleTailBytes = 4096;
// What arrives during a wait is kept up to this much.
constexpr qsizetype kWaitedBytesLimit = qsizetype{1024} * 1024;

} // namespace

// The reply timer: single-shot and precise, since the boot-loader's 50 ms wait is a real
// figure.
class SerialLink::ReplyTimer : public QTimer
{
public:
    ReplyTimer()
    {
        setSingleShot(true);
        setTimerType(Qt::PreciseTimer);
        setInterval(kDefaultReplyInterval);
    }
};

SerialLink::SerialLink(QObject* parent)
    : QObject(parent), replyTimer_(std::make_unique<ReplyTimer>())
{
    connect(replyTimer_.get(), &QTimer::timeout, this, &SerialLink::endWaitOnTimeout);
    useTransportFor(QString());
}

void SerialLink::useTransportFor(const QString& portName)
{
    const bool network = isNetworkPortName(portName.toStdString());
    if (transport_ && network == (qobject_cast<NetworkPort*>(transport_.get()) != nullptr))
        return;
    if (transport_)
        transport_->close();
    if (network)
        transport_ = std::make_unique<NetworkPort>();
    else
        transport_ = std::make_unique<SerialPort>();
    connect(transport_.get(), &Transport::readyRead, this, &SerialLink::takeArrivedBytes);
    connect(transport_.get(), &Transport::lineLost, this, [this](const LineLoss& loss) {
        // A wait on a dead line would only run out its timer: end it now, as a time-out.
        if (waitState_ == WaitState::Waiting) {
            waitState_ = WaitState::TimedOut;
            replyTimer_->stop();
            replyTimer_->setInterval(kDefaultReplyInterval);
        }
        emit portLost(loss);
    });
}

SerialLink::~SerialLink()
{
    replyTimer_->stop();
    transport_->close();
}

QString SerialLink::portNameFromListText(const QString& listText)
{
    const qsizetype blank = listText.indexOf(QLatin1Char(' '));
    return blank < 0 ? listText : listText.left(blank);
}

bool SerialLink::openSelectedPort(const QString& portListText, std::chrono::milliseconds extraPause)
{
    return openNamedPort(portNameFromListText(portListText), extraPause);
}

bool SerialLink::openNamedPort(const QString& name, std::chrono::milliseconds extraPause)
{
    transport_->close();
    pause(kOpenStepPause);
    transport_->setBaudRate(9600);
    pause(kOpenStepPause);
    useTransportFor(name);
    transport_->setDeviceName(name);
    if (extraPause.count() > 0)
        pause(extraPause);
    // A stop during the pauses ends the steps before anything is opened.
    linkOpenFailure_.reset();
    if (aborted_) {
        PortOpenFailure stopped;
        stopped.cause = PortOpenFailure::Cause::Stopped;
        linkOpenFailure_ = stopped;
        return false;
    }
    if (transport_->open())
        return true;
    PortOpenFailure failure = withDescriptorShortage(transport_->openFailure());
    if (failure.cause == PortOpenFailure::Cause::TooManyOpenFiles)
        linkOpenFailure_ = std::move(failure);
    return false;
}

const PortOpenFailure& SerialLink::openFailure() const
{
    return linkOpenFailure_ ? *linkOpenFailure_ : transport_->openFailure();
}

QString SerialLink::deviceName() const
{
    return transport_->deviceName();
}

void SerialLink::listen()
{
    sendWait({}, {}, std::chrono::milliseconds{0});
}

bool SerialLink::sendWait(std::string_view bytes, std::string_view expected,
                          std::chrono::milliseconds timeout)
{
    expectedReply_ = QByteArray(expected.data(), qsizetype(expected.size()));
    replyComplete_ = nullptr;
    return runExchange(bytes, timeout);
}

bool SerialLink::sendWaitUntil(std::string_view bytes, const ReplyComplete& isComplete,
                               std::chrono::milliseconds timeout)
{
    expectedReply_.clear();
    replyComplete_ = isComplete;
    const bool timedOut = runExchange(bytes, timeout);
    replyComplete_ = nullptr;
    return timedOut;
}

bool SerialLink::runExchange(std::string_view bytes, std::chrono::milliseconds timeout)
{
    received_.clear();
    keptReplyBytes_ = 0;
    if (aborted_ || !transport_->isOpen()) {
        // Nothing can be sent or received: report the time-out without sitting it out.
        replyTimer_->stop();
        waitState_ = (timeout.count() == 0 && !aborted_) ? WaitState::Idle : WaitState::TimedOut;
        return waitState_ != WaitState::Idle;
    }
    // What arrived before this command cannot be its reply. Input is cleared once, before
    // the bytes are queued: they leave only once the wait below runs the event loop, so
    // no reply can arrive before they are queued, and a clearing after it could only lose
    // the start of one.
    transport_->purgeRead();
    if (!bytes.empty())
        transport_->write(bytes.data(), qint64(bytes.size()));
    waitState_ = WaitState::Waiting;
    if (!transport_->isOpen() && timeout.count() != 0) {
        // The line failed while purging or writing: nothing can arrive any more.
        waitState_ = WaitState::TimedOut;
        return true;
    }
    if (timeout.count() != 0) {
        replyTimer_->setInterval(timeout);
        replyTimer_->start();
    } else {
        // A timer left running by an outer exchange must not turn this idle state into a
        // time-out later.
        replyTimer_->stop();
        waitState_ = WaitState::Idle;
    }

    // Wakes only for the port, the timer and the window; a nested command's exchange
    // leaves the wait state changed, which ends this wait as well.
    ++waitDepth_;
    QEventLoop loop;
    while (waitState_ == WaitState::Waiting)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    --waitDepth_;
    if (waitDepth_ == 0)
        keptReplyBytes_ = received_.size();
    return waitState_ != WaitState::Idle;
}

Transport& SerialLink::lendTransport(const QString& portName)
{
    transport_->close();
    useTransportFor(portName);
    received_.clear();
    keptReplyBytes_ = 0;
    lent_ = true;
    return *transport_;
}

void SerialLink::endLoan()
{
    lent_ = false;
}

void SerialLink::takeArrivedBytes()
{
    if (lent_)
        return; // the borrower reads them
    const QByteArray bytes = transport_->readAll();
    if (bytes.isEmpty())
        return;
    qsizetype before = received_.size();
    received_.append(bytes);
    if (received_.size() > kWaitedBytesLimit) {
        // No reply is this long: a peer that floods the line (a device server can send
        // far faster than a reader) keeps only its latest bytes here.
        const qsizetype excess = received_.size() - kWaitedBytesLimit;
        received_.remove(0, excess);
        before = std::max<qsizetype>(0, before - excess);
        keptReplyBytes_ = std::max<qsizetype>(0, keptReplyBytes_ - excess);
    }
    if (waitState_ != WaitState::Idle) {
        if (replyArrived(before)) {
            waitState_ = WaitState::Idle;
            replyTimer_->stop();
        }
    } else {
        emit idleBytesArrived(bytes);
    }
    trimUnreadTail();
}

bool SerialLink::replyArrived(qsizetype searchedBefore) const
{
    if (replyComplete_)
        return replyComplete_(
            std::string_view(received_.constData(), std::size_t(received_.size())));
    if (expectedReply_.isEmpty())
        return false;
    // Everything before `searchedBefore` was searched on earlier arrivals, so only the
    // seam and the new bytes can complete the expected text.
    const qsizetype from = std::max<qsizetype>(0, searchedBefore - (expectedReply_.size() - 1));
    return received_.indexOf(expectedReply_, from) >= 0;
}

void SerialLink::trimUnreadTail()
{
    if (waitDepth_ > 0)
        return;
    // What arrived while a wait was in progress is the caller's reply; after it, keep a
    // tail long enough for a late reply to still complete its expected text.
    const qsizetype tail = std::max<qsizetype>(kIdleTailBytes, expectedReply_.size());
    const qsizetype excess = received_.size() - keptReplyBytes_ - tail;
    if (excess > 0)
        received_.remove(keptReplyBytes_, excess);
}

void SerialLink::endWaitOnTimeout()
{
    if (waitState_ != WaitState::Idle)
        waitState_ = WaitState::TimedOut;
    replyTimer_->stop();
    replyTimer_->setInterval(kDefaultReplyInterval);
}

void SerialLink::abort()
{
    aborted_ = true;
    // A network port may still be connecting: that ends now too.
    transport_->abortOpen();
    if (waitState_ == WaitState::Waiting) {
        waitState_ = WaitState::TimedOut;
        replyTimer_->stop();
        replyTimer_->setInterval(kDefaultReplyInterval);
    }
    for (QEventLoop* loop : pauseLoops_)
        loop->quit();
}

void SerialLink::clearAbort()
{
    aborted_ = false;
}

std::string SerialLink::received() const
{
    return received_.toStdString();
}

void SerialLink::pause(std::chrono::milliseconds duration)
{
    if (aborted_ || duration.count() <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(duration);
    pauseLoops_.push_back(&loop);
    loop.exec();
    pauseLoops_.erase(std::find(pauseLoops_.begin(), pauseLoops_.end(), &loop));
}

bool SerialLink::isOpen() const
{
    return transport_->isOpen();
}

bool SerialLink::allWritten() const
{
    return transport_->isOpen() && transport_->bytesToWrite() == 0;
}

bool SerialLink::reopen()
{
    if (aborted_) {
        transport_->close();
        return false;
    }
    return transport_->restartForBootLoader();
}

std::chrono::milliseconds SerialLink::roundTrip() const
{
    return transport_->roundTrip();
}

void SerialLink::purgeReadWrite()
{
    transport_->purgeReadWrite();
}

void SerialLink::close()
{
    transport_->close();
}

std::string SerialLink::portName() const
{
    return transport_->deviceName().toStdString();
}

} // namespace vantrel
