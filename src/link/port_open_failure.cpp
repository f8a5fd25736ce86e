#include "link/port_open_failure.h"

#include "link/port_path.h"

#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The serial port takes a lock file "LCK..<name>" (slashes as '_', "/dev/" left out) in
// the first readable lock folder where it exists or may be made, before it opens the
// device. A live process named in that file holds the port.
bool lockHeldByLiveProcess(const QString& device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString fileName = QLatin1String("/LCK..") + name;
    const QStringList folders{QStringLiteral("/var/lock"),
                              QStringLiteral("/etc/locks"),
                              QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"),
                              QStringLiteral("/tmp"),
                              QStringLiteral("/var/lock/lockdev"),
                              QStringLiteral("/run/lock"),
                              QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        const QString path = folder + fileName;
        if (!info.isReadable() || !(QFileInfo::exists(path) || info.isWritable()))
            continue;
        qint64 pid = 0;
        QString host, application;
        if (!QLockFile(path).getLockInfo(&pid, &host, &application) || pid <= 0)
            return false;
        return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    }
    return false;
}

// Another thread may have given descriptors back between the failed open and the probe:
// a process within a quarter of its limit (at least 8) was short of them all the same.
bool nearDescriptorLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return errno == EMFILE;
    rlim_t entries = 0;
    while (::readdir(dir) != nullptr)
        ++entries;
    ::closedir(dir);
    // "." and ".." and the listing's own descriptor are no open file of ours.
    const rlim_t open = entries > 3 ? entries - 3 : 0;
    const rlim_t margin = std::max<rlim_t>(8, limit.rlim_cur / 4);
    return open + margin >= limit.rlim_cur;
#else
    return false;
#endif
}

// Asking for one more descriptor shows whether the limit stands in the way now, or did a
// moment ago.
bool shortOfDescriptorsNow()
{
#ifdef Q_OS_UNIX
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return errno == EMFILE;
    ::close(probe);
    return nearDescriptorLimit();
#else
    return false;
#endif
}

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
    // The connection had its descriptor: the server, or the path to it, said no. Asking
    // the system would also cost a listing of every open descriptor, for each of
    // thousands of doors refused at once.
    case Cause::Stopped:
    case Cause::ConnectionRefused:
    case Cause::ConnectTimeout:
    case Cause::InUseByOtherClient:
    case Cause::ServerRefused:
    case Cause::ServerClosed:
    case Cause::TelnetOnRawPort:
    case Cause::NotRfc2217Server:
        return failure;
    default:
        break;
    }
#ifdef Q_OS_UNIX
    // The system said so itself (the device's open), or asking for one more descriptor
    // shows that the limit is what stood in the way (a socket, a lock file).
    if (failure.systemText != QString::fromLocal8Bit(std::strerror(EMFILE)) &&
        !shortOfDescriptorsNow())
        return failure;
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
                                    const QString& systemText, int openErrno)
{
    PortOpenFailure failure;
    failure.error = error;
    failure.systemText = systemText;
    if (portName.isEmpty()) {
        failure.cause = PortOpenFailure::Cause::NoName;
        return failure;
    }
    failure.device = localDevicePath(portName);
    // Taken before anything else is looked at: other threads give descriptors back meanwhile.
    const bool shortOfDescriptors =
        error == QSerialPort::PermissionError &&
        (openErrno == EMFILE || openErrno == ENFILE || shortOfDescriptorsNow());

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
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) != 0) {
        failure.cause =
            errno == ENOENT ? PortOpenFailure::Cause::NotFound : PortOpenFailure::Cause::Other;
        return failure;
    }
    // The same check open(2) makes, with the real user: a user outside the device's group
    // is refused here; one who may open it was kept out by a lock or an exclusive open.
    if (::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        failure.cause = PortOpenFailure::Cause::AccessDenied;
        failure.deviceGroup = groupName(info.st_gid);
        failure.deviceOwner = userName(info.st_uid);
        const bool groupMayOpen = (info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP);
        failure.remedy = groupMayOpen ? PortOpenFailure::Remedy::JoinGroup
                                      : PortOpenFailure::Remedy::OwnerOrUdevRule;
        return failure;
    }
    // Held only on evidence: the device refused a second open (busy), or a live process
    // holds its lock file. Otherwise the lock file could not be made: for want of a
    // descriptor when the process was short of them as it failed, else for the reason
    // the system gave.
    const bool deviceBusy = systemText == QString::fromLocal8Bit(std::strerror(EBUSY));
    if (deviceBusy || lockHeldByLiveProcess(failure.device)) {
        failure.cause = PortOpenFailure::Cause::InUse;
        return failure;
    }
    failure.cause = PortOpenFailure::Cause::Other;
    if (shortOfDescriptors) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
            failure.openFilesLimit = quint64(limit.rlim_cur);
        failure.cause = PortOpenFailure::Cause::TooManyOpenFiles;
    }
#else
    // Windows refuses a port another program has open with "access denied".
    failure.cause = PortOpenFailure::Cause::InUse;
#endif
    return failure;
}

} // namespace vantrel
