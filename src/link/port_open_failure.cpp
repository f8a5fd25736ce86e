#include "link/port_open_failure.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#endif

namespace vantrel {

namespace {

#ifdef Q_OS_UNIX
QString groupName(gid_t gid)
{
    if (const group* entry = getgrgid(gid))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(gid);
}

QString userName(uid_t uid)
{
    if (const passwd* entry = getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}
#endif

} // namespace

PortOpenFailure withDescriptorShortage(PortOpenFailure failure)
{
    using Cause = PortOpenFailure::Cause;
    switch (failure.cause) {
    case Cause::None:
    case Cause::NoName:
    case Cause::NotFound:
    case Cause::AccessDenied:
    case Cause::BadNetworkName:
    case Cause::TooManyOpenFiles:
        return failure;
    default:
        break;
    }
#ifdef Q_OS_UNIX
    // The system said so itself (the device's open), or asking for one more descriptor
    // shows that the limit is what stood in the way (a socket, a lock file).
    if (failure.systemText != QString::fromLocal8Bit(std::strerror(EMFILE))) {
        const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
            return failure;
        }
        if (errno != EMFILE)
            return failure;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        failure.openFilesLimit = quint64(limit.rlim_cur);
    failure.cause = Cause::TooManyOpenFiles;
#endif
    return failure;
}

std::optional<PortOpenFailure> descriptorsShort(int headroom)
{
#ifdef Q_OS_UNIX
    std::vector<int> taken;
    bool shortOfFiles = false;
    for (int i = 0; i < headroom; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            shortOfFiles = errno == EMFILE;
            break;
        }
        taken.push_back(fd);
    }
    for (const int fd : taken)
        ::close(fd);
    if (!shortOfFiles)
        return std::nullopt;
    PortOpenFailure failure;
    failure.cause = PortOpenFailure::Cause::TooManyOpenFiles;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        failure.openFilesLimit = quint64(limit.rlim_cur);
    return failure;
#else
    Q_UNUSED(headroom);
    return std::nullopt;
#endif
}

PortOpenFailure classifyOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                    const QString& systemText)
{
    PortOpenFailure failure;
    failure.error = error;
    failure.systemText = systemText;
    if (portName.isEmpty()) {
        failure.cause = PortOpenFailure::Cause::NoName;
        return failure;
    }
#ifdef Q_OS_UNIX
    // As QSerialPort finds the device: a bare name (ttyUSB0) lives under /dev, a path is
    // taken as it is.
    failure.device = portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
#else
    failure.device = portName;
#endif

    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        failure.cause = PortOpenFailure::Cause::NotFound;
        return failure;
    case QSerialPort::PermissionError:
        break;
    default:
        failure.cause = PortOpenFailure::Cause::Other;
        return failure;
    }

#ifdef Q_OS_UNIX
    const QByteArray path = failure.device.toLocal8Bit();
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        failure.cause = errno == ENOENT ? PortOpenFailure::Cause::NotFound : PortOpenFailure::Cause::Other;
        return failure;
    }
    // The same check open(2) makes, with the real user: a user outside the device's group
    // is refused here; one who may open it was kept out by a lock or an exclusive open.
    if (::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        failure.cause = PortOpenFailure::Cause::AccessDenied;
        failure.deviceGroup = groupName(info.st_gid);
        failure.deviceOwner = userName(info.st_uid);
        const bool groupMayOpen = (info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP);
        failure.remedy = groupMayOpen ? PortOpenFailure::Remedy::JoinGroup : PortOpenFailure::Remedy::OwnerOrUdevRule;
        return failure;
    }
    failure.cause = PortOpenFailure::Cause::InUse;
#else
    // Windows refuses a port another program has open with "access denied".
    failure.cause = PortOpenFailure::Cause::InUse;
#endif
    return failure;
}

} // namespace vantrel
