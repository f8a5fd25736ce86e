#pragma once
// The one link to the reader: the port with its line settings (9600 8N1, no flow control,
// DTR and RTS not driven), the steps that open it, and the send-and-wait exchange with its
// reply timer. The port is a local serial port or
// a serial device server on the network ("tcp://HOST:PORT", "rfc2217://HOST:PORT"),
// chosen by the name; the exchange above it is the same for both.
//
// Waiting is event-driven: a wait runs a local event loop that wakes only for the port,
// the reply timer and the window, so it uses next to no processor time and the window
// keeps painting.

#include "link/exchange.h"
#include "link/line_loss.h"
#include "link/port_open_failure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;

namespace vantrel {

class Transport;

class SerialLink : public QObject, public Exchange
{
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // The port name of a port-list text: the text up to its first blank.
    static QString portNameFromListText(const QString& listText);

    // Opens the port of a non-empty port-list text: cut the name at the first blank,
    // close, 100 ms, 9600 baud, 100 ms, set the name, `extraPause`, open. False when the
    // port cannot be opened; deviceName() then names the port that failed.
    bool openSelectedPort(const QString& portListText,
                          std::chrono::milliseconds extraPause = std::chrono::milliseconds{0});
    // The same steps for a port name taken whole, blanks and all (a name given as one
    // argument on a command line).
    bool openNamedPort(const QString& name,
                       std::chrono::milliseconds extraPause = std::chrono::milliseconds{0});
    QString deviceName() const;
    // Why the port last failed to open (openSelectedPort or reopen).
    const PortOpenFailure& openFailure() const;

    // Check mode: ends whatever wait an earlier exchange left behind, so that every byte
    // that arrives from now on goes out through idleBytesArrived.
    void listen();

    // The port itself, closed and made for `portName` (a serial port or a device server),
    // lent to a job that awaits it through its own exchange: until endLoan() the link
    // takes nothing that arrives, so every byte is the job's and none is shown as idle.
    Transport& lendTransport(const QString& portName);
    void endLoan();

    // Ends a wait in progress at once, as a time-out (an open in progress fails with cause
    // Stopped), and makes the waits that follow fail at once until clearAbort(); used when
    // the window is closed during a command.
    void abort();
    void clearAbort();

    // Exchange: the input not yet read is discarded, the bytes queued, and the wait runs
    // the event loop until the reply is complete or the time is up.
    bool sendWait(std::string_view bytes, std::string_view expected,
                  std::chrono::milliseconds timeout) override;
    bool sendWaitUntil(std::string_view bytes, const ReplyComplete& isComplete,
                       std::chrono::milliseconds timeout) override;
    std::string received() const override;
    void pause(std::chrono::milliseconds duration) override;
    bool isOpen() const override;
    bool allWritten() const override;
    bool reopen() override;
    std::chrono::milliseconds roundTrip() const override;
    void purgeReadWrite() override;
    void close() override;
    std::string portName() const override;

signals:
    // Bytes that arrived while nothing waited: they belong to the check view.
    void idleBytesArrived(const QByteArray& bytes);
    // The port failed under us (device gone, the server closed); it has been closed.
    void portLost(const vantrel::LineLoss& loss);

private:
    // Idle: nothing is awaited, and what arrives is shown. Waiting: a reply is awaited.
    // TimedOut: the last wait ran out; a late reply still ends it (back to Idle).
    enum class WaitState { Idle, TimedOut, Waiting };

    bool runExchange(std::string_view bytes, std::chrono::milliseconds timeout);
    bool replyArrived(qsizetype searchedBefore) const;
    void takeArrivedBytes();
    void endWaitOnTimeout();
    void trimUnreadTail();
    void useTransportFor(const QString& portName);

    std::unique_ptr<Transport> transport_;
    // The last open's failure when the link itself knows better than the transport: the
    // open was stopped, or the process ran out of descriptors for it.
    std::optional<PortOpenFailure> linkOpenFailure_;
    class ReplyTimer;
    std::unique_ptr<ReplyTimer> replyTimer_;
    WaitState waitState_ = WaitState::Idle;
    QByteArray expectedReply_;
    ReplyComplete replyComplete_;
    // What arrived since the last exchange began (received()).
    QByteArray received_;
    bool aborted_ = false;
    bool lent_ = false;
    // How many exchanges are waiting (nested commands wait inside each other).
    int waitDepth_ = 0;
    // The length of received_ when the last wait ended: the reply its caller reads.
    qsizetype keptReplyBytes_ = 0;
    std::vector<QEventLoop*> pauseLoops_;
};

} // namespace vantrel
