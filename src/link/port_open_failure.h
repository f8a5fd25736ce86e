#pragma once
// Why a port could not be opened, as data: what Qt Serial Port reported, what the system
// said, and what of it a technician can act on. The window words it.

#include <QSerialPort>
#include <QString>

namespace vantrel {

struct PortOpenFailure
{
    enum class Cause {
        None,         // the port opened
        NoName,       // nothing was named
        NotFound,     // no such device
        AccessDenied, // the device's permissions keep this user out (Unix)
        InUse,        // another program holds the port
        Other,        // anything else: systemText says what
    };

    Cause cause = Cause::None;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    // The system's own words for it, as Qt Serial Port passed them on.
    QString systemText;
    // The device file that was tried (Unix) or the port name.
    QString device;
    // AccessDenied: the group that owns the device (dialout on most systems), empty when
    // the device's group cannot be read.
    QString deviceGroup;
};

// Classifies a failed open of `portName`. On Unix the device file is examined with the
// caller's own permissions: QSerialPort reports a lock held by another program and a
// device the user may not open alike, as PermissionError.
PortOpenFailure classifyOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                    const QString& systemText);

} // namespace vantrel
