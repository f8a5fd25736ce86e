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
// The settling pauses around an open.
constexpr auto kOpenStepPause = std::chrono::milliseconds{100};
// Bytes nobody waits for are kept only as a tail this long, so a long check session
// stays flat in memory.
constexpr qsizetype kIdleTailBytes = 4096;
// What arrives during a wait is kept up to this much.
constexpr qsizetype kWaitedBytesLimit = 1024 * 1024;

} // namespace

// COM_Timer: single-shot and precise, since the firmware's 50 ms wait is a real figure.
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
    : QObject(parent), comTimer_(std::make_unique<ReplyTimer>())
{
    connect(comTimer_.get(), &QTimer::timeout, this, &SerialLink::COM_TimerTimer);
    useTransportFor(QString());
}

void SerialLink::useTransportFor(const QString& portName)
{
    const bool network = isNetworkPortName(portName.toStdString());
    if (com_ && network == (qobject_cast<NetworkPort*>(com_.get()) != nullptr))
        return;
    if (com_)
        com_->Close();
    if (network)
        com_ = std::make_unique<NetworkPort>();
    else
        com_ = std::make_unique<SerialPort>();
    connect(com_.get(), &Transport::rxChar, this, &SerialLink::COMRxChar);
    connect(com_.get(), &Transport::lineLost, this, [this](const QString& reason) {
        // A wait on a dead line would only run out its timer: end it now, as a time-out.
        if (waitState_ == Waiting) {
            waitState_ = TimedOut;
            comTimer_->stop();
            comTimer_->setInterval(kDefaultReplyInterval);
        }
        emit portLost(reason);
    });
}

SerialLink::~SerialLink()
{
    comTimer_->stop();
    com_->Close();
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
    com_->Close();
    pause(kOpenStepPause);
    com_->setBaudRate(9600);
    pause(kOpenStepPause);
    useTransportFor(name);
    com_->setDeviceName(name);
    if (extraPause.count() > 0)
        pause(extraPause);
    descriptorShortage_.reset();
    if (com_->Open())
        return true;
    PortOpenFailure failure = withDescriptorShortage(com_->openFailure());
    if (failure.cause == PortOpenFailure::Cause::TooManyOpenFiles)
        descriptorShortage_ = std::move(failure);
    return false;
}

const PortOpenFailure& SerialLink::openFailure() const
{
    return descriptorShortage_ ? *descriptorShortage_ : com_->openFailure();
}

QString SerialLink::deviceName() const
{
    return com_->deviceName();
}

bool SerialLink::COMSendWait(const char* bytes, int count, const QByteArray& expected,
                             int timeoutMs)
{
    expectedReply_ = expected;
    replyComplete_ = nullptr;
    return runExchange(bytes, count, timeoutMs);
}

bool SerialLink::COMSendWaitUntil(const char* bytes, int count, ReplyComplete isComplete,
                                  int timeoutMs)
{
    expectedReply_.clear();
    replyComplete_ = std::move(isComplete);
    const bool timedOut = runExchange(bytes, count, timeoutMs);
    replyComplete_ = nullptr;
    return timedOut;
}

bool SerialLink::runExchange(const char* bytes, int count, int timeoutMs)
{
    rxText_.clear();
    keptReplyBytes_ = 0;
    if (aborted_ || !com_->isOpen()) {
        // Nothing can be sent or received: report the time-out without sitting it out.
        comTimer_->stop();
        waitState_ = (timeoutMs == 0 && !aborted_) ? Idle : TimedOut;
        return waitState_ != Idle;
    }
    com_->PurgeRead();
    if (count > 0)
        com_->WriteBuf(bytes, count);
    com_->PurgeRead();
    waitState_ = Waiting;
    if (!com_->isOpen() && timeoutMs != 0) {
        // The line failed while purging or writing: nothing can arrive any more.
        waitState_ = TimedOut;
        return true;
    }
    if (timeoutMs != 0) {
        comTimer_->setInterval(std::chrono::milliseconds{timeoutMs});
        comTimer_->start();
    } else {
        // A timer left running by an outer exchange must not turn this idle state into a
        // time-out later.
        comTimer_->stop();
        waitState_ = Idle;
    }

    // Wakes only for the port, the timer and the window; a nested command's exchange
    // leaves WaitState changed, which ends this wait as well.
    ++waitDepth_;
    QEventLoop loop;
    while (waitState_ == Waiting)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    --waitDepth_;
    if (waitDepth_ == 0)
        keptReplyBytes_ = rxText_.size();
    return waitState_ != Idle;
}

void SerialLink::COMRxChar()
{
    const QByteArray bytes = com_->ReadText();
    if (bytes.isEmpty())
        return;
    qsizetype before = rxText_.size();
    rxText_.append(bytes);
    if (rxText_.size() > kWaitedBytesLimit) {
        // No reply is this long: a peer that floods the line (a device server can send
        // far faster than a reader) keeps only its latest bytes here.
        const qsizetype excess = rxText_.size() - kWaitedBytesLimit;
        rxText_.remove(0, excess);
        before = std::max<qsizetype>(0, before - excess);
        keptReplyBytes_ = std::max<qsizetype>(0, keptReplyBytes_ - excess);
    }
    if (waitState_ != Idle) {
        if (replyArrived(before)) {
            waitState_ = Idle;
            comTimer_->stop();
        }
    } else {
        emit idleBytesArrived(bytes);
    }
    trimUnreadTail();
}

bool SerialLink::replyArrived(qsizetype searchedBefore) const
{
    if (replyComplete_)
        return replyComplete_(std::string_view(rxText_.constData(), std::size_t(rxText_.size())));
    if (expectedReply_.isEmpty())
        return false;
    // Everything before `searchedBefore` was searched on earlier arrivals, so only the
    // seam and the new bytes can complete the expected text.
    const qsizetype from = std::max<qsizetype>(0, searchedBefore - (expectedReply_.size() - 1));
    return rxText_.indexOf(expectedReply_, from) >= 0;
}

void SerialLink::trimUnreadTail()
{
    if (waitDepth_ > 0)
        return;
    // What arrived while a wait was in progress is the caller's reply; after it, keep a
    // tail long enough for a late reply to still complete its expected text.
    const qsizetype tail = std::max<qsizetype>(kIdleTailBytes, expectedReply_.size());
    const qsizetype excess = rxText_.size() - keptReplyBytes_ - tail;
    if (excess > 0)
        rxText_.remove(keptReplyBytes_, excess);
}

void SerialLink::COM_TimerTimer()
{
    if (waitState_ != Idle)
        waitState_ = TimedOut;
    comTimer_->stop();
    comTimer_->setInterval(kDefaultReplyInterval);
}

void SerialLink::abort()
{
    aborted_ = true;
    if (waitState_ == Waiting) {
        waitState_ = TimedOut;
        comTimer_->stop();
        comTimer_->setInterval(kDefaultReplyInterval);
    }
    for (QEventLoop* loop : pauseLoops_)
        loop->quit();
}

void SerialLink::clearAbort()
{
    aborted_ = false;
}

bool SerialLink::sendWait(std::string_view bytes, std::string_view expected,
                          std::chrono::milliseconds timeout)
{
    return COMSendWait(bytes.data(), static_cast<int>(bytes.size()),
                       QByteArray(expected.data(), static_cast<qsizetype>(expected.size())),
                       static_cast<int>(timeout.count()));
}

bool SerialLink::sendWaitUntil(std::string_view bytes, const ReplyComplete& isComplete,
                               std::chrono::milliseconds timeout)
{
    return COMSendWaitUntil(bytes.data(), static_cast<int>(bytes.size()), isComplete,
                            static_cast<int>(timeout.count()));
}

std::string SerialLink::received() const
{
    return rxText_.toStdString();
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
    return com_->isOpen();
}

bool SerialLink::allWritten() const
{
    return com_->isOpen() && com_->bytesToWrite() == 0;
}

bool SerialLink::reopen()
{
    if (aborted_) {
        com_->Close();
        return false;
    }
    return com_->restartForBootLoader();
}

std::chrono::milliseconds SerialLink::roundTrip() const
{
    return com_->roundTrip();
}

void SerialLink::purgeReadWrite()
{
    com_->PurgeReadWrite();
}

void SerialLink::close()
{
    com_->Close();
}

std::string SerialLink::portName() const
{
    return com_->deviceName().toStdString();
}

} // namespace vantrel
