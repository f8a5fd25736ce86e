#include "link/serial_port.h"

#include "link/port_path.h"

#include <cerrno>

namespace vantrel {

SerialPort::SerialPort(QObject* parent) : Transport(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}

SerialPort::~SerialPort()
{
    // This class's own close: a destructor never reaches a subclass.
    SerialPort::close();
}

bool SerialPort::open()
{
    close();
    const QString deviceName_ = deviceName();
    opening_ = true;
    port_.setPortName(localDevicePath(deviceName_));
    port_.setBaudRate(baudRate_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort takes a lock file and TIOCEXCL on Unix, and opens without sharing on
    // Windows, so a port another program holds is refused here.
    errno = 0;
    const bool opened = !deviceName_.isEmpty() && port_.open(QIODevice::ReadWrite);
    // The serial port's lock error does not carry the system's reason; the thread's errno
    // still does, as the open left it.
    const int openErrno = errno;
    openFailure_ = PortOpenFailure{};
    if (opened) {
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(false);
    } else {
        openFailure_ =
            classifyOpenFailure(deviceName_, port_.error(), port_.errorString(), openErrno);
    }
    port_.clearError();
    opening_ = false;
    return opened;
}

bool SerialPort::Open(QString* error)
{
    const bool opened = open();
    if (!opened && error)
        *error = deviceName().isEmpty() ? QStringLiteral("No port name") : openFailure_.systemText;
    return opened;
}

void SerialPort::close()
{
    if (!port_.isOpen())
        return;
    // close() drops whatever write() only queued; hand it to the driver first, which
    // drains it to the line on close.
    port_.flush();
    port_.close();
    port_.clearError();
}

void SerialPort::purgeRead()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Input);
}

void SerialPort::purgeReadWrite()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::AllDirections);
}

void SerialPort::write(const char* bytes, qint64 count)
{
    if (port_.isOpen() && count > 0)
        port_.write(bytes, count);
}

bool SerialPort::restartForBootLoader()
{
    close();
    setBaudRate(QSerialPort::Baud9600);
    return open();
}

QByteArray SerialPort::readAll()
{
    return port_.isOpen() ? port_.readAll() : QByteArray{};
}

void SerialPort::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || opening_)
        return;
    if (!port_.isOpen())
        return;
    LineLoss loss;
    loss.systemText = port_.errorString();
    // Reads that fail over and over, or a resource no longer there: no device behind the
    // name any more, whatever the system's words for it.
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
        loss.kind = LineLoss::Kind::DeviceGone;
    port_.close();
    port_.clearError();
    emit lineLost(loss);
}

} // namespace vantrel
