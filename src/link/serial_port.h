#pragma once
// A thin adapter on QSerialPort with exactly the operations the exchange relies on.
//
// A line that fails under us (the device is unplugged, the other end of a pty goes away)
// makes QSerialPort report ReadError in a tight loop at full processor, or ResourceError
// on the next write; such a port is closed at once and lineLost() is emitted, so the
// link can end a wait in progress instead of spinning on errors.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace vantrel {

class SerialPort : public QObject
{
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // The name a user types: a bare name ("ttyS0", "COM3") or a path (/dev/ttyUSB0, a
    // pseudo-terminal or a symlink to one). Used by the next Open().
    void setDeviceName(const QString& name) { deviceName_ = name; }
    QString deviceName() const { return deviceName_; }
    void setBaudRate(qint32 baud) { baudRate_ = baud; }

    // Opens the device for exclusive use, 8N1, no flow control, DTR and RTS inactive.
    // False, with `error` set, when the device is missing, busy or no serial device.
    bool Open(QString* error = nullptr);
    // Sends what is still queued, then closes. Never fails; nothing when closed.
    void Close();
    bool isOpen() const { return port_.isOpen(); }

    // Discards what was received and not yet read.
    void PurgeRead();
    // Discards unread input and output not yet sent.
    void PurgeReadWrite();
    // Queues bytes for sending; they leave while the event loop runs. Nothing when closed.
    void WriteBuf(const char* bytes, qint64 count);
    // Bytes queued by WriteBuf that have not yet gone to the driver.
    qint64 bytesToWrite() const { return port_.isOpen() ? port_.bytesToWrite() : 0; }
    // All received bytes not yet read; empty when closed.
    QByteArray ReadText();

signals:
    // Bytes have arrived (OnRxChar).
    void rxChar();
    // The line failed and the port has been closed.
    void lineLost(const QString& reason);

private:
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QString deviceName_;
    qint32 baudRate_ = QSerialPort::Baud9600;
    // Modem-line and setting errors during Open() are Open()'s own business (a
    // pseudo-terminal has no DTR or RTS); they must not count as a lost line.
    bool opening_ = false;
};

} // namespace vantrel
