#pragma once
// A thin adapter on QSerialPort with exactly the operations the exchange relies on.
//
// A line that fails under us (the device is unplugged, the other end of a pty goes away)
// makes QSerialPort report ReadError in a tight loop at full processor, or ResourceError
// on the next write; such a port is closed at once and lineLost() is emitted, so the
// link can end a wait in progress instead of spinning on errors.

#include "link/transport.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

namespace vantrel {

class SerialPort : public Transport
{
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // The device name is what a user types: a bare name ("ttyS0", "COM3") or a path
    // (/dev/ttyUSB0, a pseudo-terminal or a symlink to one).
    void setBaudRate(qint32 baud) override { baudRate_ = baud; }

    // Opens the device for exclusive use, 8N1, no flow control, DTR and RTS inactive.
    // False when the device is missing, busy or no serial device. A local port opens at
    // once: the awaited open is the same.
    bool open();
    QCoro::Task<bool> openAsync() override { co_return open(); }
    // The same, with Qt Serial Port's own words for a failure in `error`.
    bool Open(QString* error);
    const PortOpenFailure& openFailure() const override { return openFailure_; }
    // Sends what is still queued, then closes.
    void close();
    void closeInBackground() override { close(); }
    bool isOpen() const override { return port_.isOpen(); }

    void purgeRead() override;
    void purgeReadWrite();
    QCoro::Task<> purgeReadWriteAsync() override
    {
        purgeReadWrite();
        co_return;
    }
    void write(const char* bytes, qint64 count) override;
    qint64 bytesToWrite() const override { return port_.isOpen() ? port_.bytesToWrite() : 0; }
    QByteArray readAll() override;

    // Closed and opened again at 9600 baud under the same name.
    bool restartForBootLoader();
    QCoro::Task<bool> restartForBootLoaderAsync() override { co_return restartForBootLoader(); }

private:
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    PortOpenFailure openFailure_;
    qint32 baudRate_ = QSerialPort::Baud9600;
    // Modem-line and setting errors during open() are open()'s own business (a
    // pseudo-terminal has no DTR or RTS); they must not count as a lost line.
    bool opening_ = false;
};

} // namespace vantrel
