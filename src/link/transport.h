#pragma once
// One way to a reader's line, under the exchange: a local serial port, or a serial device
// server reached over TCP (raw or RFC 2217). The exchange sees only these operations; a
// transport says what it can do (how it restarts the line for the boot-loader, the round
// trip it measured) instead of callers asking which kind it is. Data in and out is always
// the bytes the reader sees.

#include "link/line_loss.h"
#include "link/port_open_failure.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

namespace vantrel {

// The settling pauses of an open: after the close before it, and after the baud rate is set.
inline constexpr auto kOpenStepPause = std::chrono::milliseconds{100};

class Transport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Transport() override = default;

    // The name a user typed; used by the next open().
    void setDeviceName(const QString& name) { deviceName_ = name; }
    QString deviceName() const { return deviceName_; }
    // Serial ports only; a device server is told 9600 8N1 by its own protocol, if at all.
    virtual void setBaudRate(qint32 baud) { (void)baud; }

    // Opens the line at 9600 8N1 without flow control, awaited: nothing waits inside it, so
    // one thread's event loop carries many opens at once. False when it cannot be opened;
    // openFailure() then says why.
    virtual QCoro::Task<bool> openAsync() = 0;
    // Ends an open (or openAsync) that is still waiting (a connect, a server's answer) at
    // once; it then fails with cause Stopped. An open that does not wait has nothing to end.
    virtual void abortOpen() {}
    // Why the last open() failed (cause None after a successful one).
    virtual const PortOpenFailure& openFailure() const = 0;
    // Closes at once; bytes still queued leave afterwards, while this thread's event loop
    // runs (a device server's connection). Never fails; nothing when closed.
    virtual void closeInBackground() = 0;
    virtual bool isOpen() const = 0;

    // Discards what was received and not yet read.
    virtual void purgeRead() = 0;
    // Discards unread input and output not yet sent, awaited: a line's purge may wait for
    // the other end's answer.
    virtual QCoro::Task<> purgeReadWriteAsync() = 0;
    // Queues the reader's bytes for sending; they leave while the event loop runs.
    // Nothing when closed.
    virtual void write(const char* bytes, qint64 count) = 0;
    // Bytes queued by write() that have not yet left for the line.
    virtual qint64 bytesToWrite() const = 0;
    // All received bytes of the reader not yet read; empty when closed.
    virtual QByteArray readAll() = 0;

    // A fresh start of the line before each boot-loader greeting. A serial port is closed
    // and opened again; a device server would refuse a second connection while it still
    // holds the first, so a network line keeps its connection and purges instead.
    virtual QCoro::Task<bool> restartForBootLoaderAsync() = 0;
    // How long a byte takes there and back on this line, as measured when it opened:
    // nothing for a local port.
    virtual std::chrono::milliseconds roundTrip() const { return std::chrono::milliseconds{0}; }

signals:
    // Bytes of the reader have arrived: readAll() returns them.
    void readyRead();
    // The line failed or the connection ended, and the port has been closed.
    void lineLost(const vantrel::LineLoss& loss);

private:
    QString deviceName_;
};

} // namespace vantrel
