#pragma once
// What the system knows of the adapter behind a port: its name in /dev/serial/by-id
// (maker, product and serial number, as udev names it) and the USB serial number.

#include <QString>

namespace vantrel::cli {

struct PortIdentity
{
    QString byId;      // "usb-FTDI_FT232R_USB_UART_A10K3X9-if00-port0", or empty
    QString usbSerial; // "A10K3X9", or empty
};

// Empty members where the system does not know them (a pseudo-terminal, a network port,
// an adapter already unplugged).
PortIdentity identifyPort(const QString& port);

} // namespace vantrel::cli
