#include "link/port_search.h"

#ifdef _WIN32
#include "link/port_search_win32.h"
#else
#include <QSerialPortInfo>
#endif

namespace vantrel {

#ifdef _WIN32

QStringList listSerialPorts()
{
    QStringList ports;
    try {
        for (const std::wstring& name : readSerialDeviceMap())
            ports << QString::fromStdWString(name);
    } catch (const SerialDeviceMapError& error) {
        QStringList before;
        for (const std::wstring& name : error.portsBefore)
            before << QString::fromStdWString(name);
        throw PortSearchError(error.what(), before);
    }
    return ports;
}

#else

QStringList listSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // The short name is what users type, and QSerialPort opens it under /dev; a
        // device that lives elsewhere is listed by its path.
        const QString path = info.systemLocation();
        ports << (path == QLatin1String("/dev/") + info.portName() ? info.portName() : path);
    }
    return ports;
}

#endif

} // namespace vantrel
