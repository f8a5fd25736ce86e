/*
 * Finds the by-id name and the USB serial number of a port by comparing canonical paths, since one
 * device can be reached under several names. The two are looked up separately, so one may be found
 * without the other.
 */
#include "cli/station/port_identity.h"

#include "link/port_path.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace vantrel::cli {

namespace {

const char kByIdFolder[] = "/dev/serial/by-id";

} // namespace

PortIdentity identifyPort(const QString& port)
{
    PortIdentity identity;
    const QFileInfo info(localDevicePath(port));
    // Empty when the path leads to nothing. A dangling link has an empty canonical path too, so
    // without the isEmpty() tests below two unrelated missing devices would count as the same one.
    const QString device = info.canonicalFilePath();
    if (info.absolutePath() == QLatin1String(kByIdFolder)) {
        identity.byId = info.fileName();
    } else if (!device.isEmpty()) {
        const QDir byId(QString::fromLatin1(kByIdFolder));
        for (const QFileInfo& entry :
             byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (entry.canonicalFilePath() == device) {
                identity.byId = entry.fileName();
                break;
            }
        }
    }
    for (const QSerialPortInfo& known : QSerialPortInfo::availablePorts()) {
        const bool same =
            known.portName() == port ||
            (!device.isEmpty() && QFileInfo(known.systemLocation()).canonicalFilePath() == device);
        if (same) {
            identity.usbSerial = known.serialNumber();
            break;
        }
    }
    return identity;
}

} // namespace vantrel::cli
