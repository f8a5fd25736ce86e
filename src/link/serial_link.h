#pragma once
// The one link to the reader: the port with its line settings (9600 8N1, no flow control,
// DTR and RTS not driven), OpenSelectedPort, and the send-and-wait exchange with its state
// (WaitState, ExpectedReply, RxText) and reply timer. The port is a local serial port or
// a serial device server on the network ("tcp://HOST:PORT", "rfc2217://HOST:PORT"),
// chosen by the name; the exchange above it is the same for both.
//
// Waiting is event-driven: a wait runs a local event loop that wakes only for the port,
// the reply timer and the window, so it uses next to no processor time and the window
// keeps painting.

#include "link/exchange.h"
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
    enum WaitStateValue : qint32 { Idle = 0, TimedOut = 1, Waiting = 2 };

    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // The port name of a port-list text: the text up to its first blank.
    static QString portNameFromListText(const QString& listText);

    // OpenSelectedPort for a non-empty port-list text: cut the name at the first blank,
    // close, 100 ms, 9600 baud, 100 ms, set the name, `extraPause`, open. False when the
    // port cannot be opened; deviceName() then names the port that failed.
    bool openSelectedPort(const QString& portListText,
                          std::chrono::milliseconds extraPause = std::chrono::milliseconds{0});
    // The same steps for a port name taken whole, blanks and all (a name given as one
    // argument on a command line).
    bool openNamedPort(const QString& name, std::chrono::milliseconds extraPause = std::chrono::milliseconds{0});
    QString deviceName() const;
    // Why the port last failed to open (openSelectedPort or reopen).
    const PortOpenFailure& openFailure() const;

    // COMSendWait: purge, write, purge, wait. True on a time-out.
    bool COMSendWait(const char* bytes, int count, const QByteArray& expected, int timeoutMs);
    // The same exchange, ended by a test of everything received instead of a fixed text.
    bool COMSendWaitUntil(const char* bytes, int count, ReplyComplete isComplete, int timeoutMs);

    qint32 WaitState() const { return waitState_; }
    QByteArray ExpectedReply() const { return expectedReply_; }
    QByteArray RxText() const { return rxText_; }

    // Ends a wait in progress at once, as a time-out, and makes the waits that follow
    // fail at once until clearAbort(); used when the window is closed during a command.
    void abort();
    void clearAbort();

    // Exchange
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
    // The port failed under us (device gone); it has been closed.
    void portLost(const QString& reason);

private:
    bool runExchange(const char* bytes, int count, int timeoutMs);
    bool replyArrived(qsizetype searchedBefore) const;
    void COMRxChar();
    void COM_TimerTimer();
    void trimUnreadTail();
    void useTransportFor(const QString& portName);

    std::unique_ptr<Transport> com_;
    // The last open's failure when the process ran out of descriptors for it; otherwise
    // the transport's own account holds.
    std::optional<PortOpenFailure> descriptorShortage_;
    class ReplyTimer;
    std::unique_ptr<ReplyTimer> comTimer_;
    qint32 waitState_ = Idle;
    QByteArray expectedReply_;
    ReplyComplete replyComplete_;
    QByteArray rxText_;
    bool aborted_ = false;
    // How many COMSendWait calls are waiting (nested commands wait inside each other).
    int waitDepth_ = 0;
    // The length of RxText when the last wait ended: the reply its caller reads.
    qsizetype keptReplyBytes_ = 0;
    std::vector<QEventLoop*> pauseLoops_;
};

} // namespace vantrel
