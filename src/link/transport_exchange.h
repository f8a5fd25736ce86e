#pragma once
// The awaitable exchange over a transport (a local serial port or a device server, chosen
// by the port's name): a wait arms one precise single-shot timer and suspends its
// coroutine; the reply, the timer, the loss of the line or a stop ends it, and the
// coroutine is resumed from the event loop, never from inside the transport's own signal.
// Nothing here runs an event loop of its own, so one thread carries many links.
//
// One job at a time awaits a link, on the thread the link was made on. A link is destroyed
// only once the job awaiting it has ended.

#include "link/async_exchange.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>

namespace vantrel {

class Transport;

class TransportExchange : public QObject, public AsyncExchange
{
    Q_OBJECT
public:
    // `portName` as a user gives it: a serial port's path or name, or a device server's
    // tcp://, rfc2217:// or tls:// name.
    explicit TransportExchange(const QString& portName, QObject* parent = nullptr);
    // The same over a transport owned elsewhere (the window's one port, which its check
    // view listens on between jobs); it must outlive this link and suit `portName`.
    TransportExchange(Transport& transport, const QString& portName, QObject* parent = nullptr);
    ~TransportExchange() override;

    QCoro::Task<bool> open(std::chrono::milliseconds extraPause) override;
    const PortOpenFailure& openFailure() const override;
    QCoro::Task<ExchangeReply> sendWait(std::string bytes, std::string expected,
                                        std::chrono::milliseconds timeout) override;
    QCoro::Task<ExchangeReply> sendWaitUntil(std::string bytes, ReplyComplete isComplete,
                                             std::chrono::milliseconds timeout) override;
    std::string received() const override;
    QCoro::Task<> pause(std::chrono::milliseconds duration) override;
    bool isOpen() const override;
    bool allWritten() const override;
    QCoro::Task<bool> reopen() override;
    std::chrono::milliseconds roundTrip() const override;
    QCoro::Task<> purgeReadWrite() override;
    void close() override;
    std::string portName() const override;
    std::optional<LineLoss> lineLoss() const override { return lineLoss_; }
    void stop() override;
    bool stopped() const override { return stopped_; }

private:
    // How the wait in progress ended.
    enum class End { Reply, Time, LineGone, Stop };
    class WaitEnd;

    QCoro::Task<ExchangeReply> exchange(std::string bytes, std::chrono::milliseconds timeout);
    void takeArrivedBytes();
    bool replyArrived(qsizetype searchedBefore) const;
    void beginWait();
    void endWait(End how);

    void connectTransport();

    QString name_;
    std::unique_ptr<Transport> ownTransport_;
    Transport* transport_ = nullptr;
    std::optional<PortOpenFailure> linkOpenFailure_;
    std::optional<LineLoss> lineLoss_;
    QTimer timer_;
    // The reply awaited: a text, or a test on everything received.
    QByteArray expected_;
    ReplyComplete isComplete_;
    bool awaitingReply_ = false;
    // The wait in progress: not ended yet, and the coroutine suspended on it (if any).
    bool waiting_ = false;
    End end_ = End::Time;
    std::coroutine_handle<> waiter_;
    QByteArray received_;
    bool stopped_ = false;
};

} // namespace vantrel
