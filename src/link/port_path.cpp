#include "link/port_path.h"

#include "core/port_address.h"

#include <QFileInfo>

namespace vantrel {

namespace {

// A link counts even when it leads nowhere: the name is still a path.
bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

bool isNetworkPort(const QString& name)
{
    return looksLikeNetworkPortName(name.toStdString());
}

QString localDevicePath(const QString& name)
{
#ifdef Q_OS_UNIX
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) ||
        name.startsWith(QStringLiteral("./")) || name.startsWith(QStringLiteral("../")))
        return name;
    QString inDev = QStringLiteral("/dev/") + name;
    if (!name.contains(QLatin1Char('/')))
        return inDev;
    // QSerialPort looks in /dev for any name not starting with "/", "./" or "../".
    const QString here = QStringLiteral("./") + name;
    return !somethingAt(here) && somethingAt(inDev) ? inDev : here;
#else
    return name;
#endif
}

} // namespace vantrel
