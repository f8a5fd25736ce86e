#include "link/site_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// A holder writes who it is a moment after it has the lock; a taker that finds the lock
// held and the file still empty looks again this often, for at most this long (a holder
// the system has not let run meanwhile, on a loaded machine) before it says the lock is
// held without saying by whom.
constexpr auto kHolderWritePause = std::chrono::milliseconds{2};
constexpr auto kHolderWriteWait = std::chrono::seconds{2};
// A lock file says four facts on one line; anything much longer is not one.
constexpr qint64 kMaxLockFileSize = 4096;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<SiteLockHolder> holderIn(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject o = document.object();
    if (!o.value(u"pid").isDouble() || !o.value(u"user").isString() ||
        !o.value(u"host").isString() || !o.value(u"since").isString())
        return std::nullopt;
    return SiteLockHolder{qint64(o.value(u"pid").toDouble()), o.value(u"user").toString(),
                          o.value(u"host").toString(), o.value(u"since").toString(),
                          o.value(u"run").toString()};
}

QByteArray holderText(const SiteLockHolder& holder)
{
    const QJsonObject o{{QStringLiteral("pid"), holder.pid},
                        {QStringLiteral("user"), holder.user},
                        {QStringLiteral("host"), holder.host},
                        {QStringLiteral("since"), holder.since},
                        {QStringLiteral("run"), holder.run}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray contentOf(int descriptor)
{
    QByteArray bytes(kMaxLockFileSize + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::pread(descriptor, bytes.data() + total, std::size_t(bytes.size() - total),
                                  off_t(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    bytes.truncate(total);
    return bytes;
}

// Whether the open file is still the one the path names: a holder removes its file as it
// lets go, and a taker that opened it just before then holds a file nobody else will see.
bool stillNamedBy(int descriptor, const QByteArray& path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

SiteLockRefusal refusal(SiteLockRefusal::Kind kind, const QString& path, int error = 0)
{
    SiteLockRefusal r;
    r.kind = kind;
    r.path = path;
    if (error != 0)
        r.systemText = systemText(error);
    return r;
}

} // namespace

SiteLock::SiteLock(int descriptor, QString path) : descriptor_(descriptor), path_(std::move(path))
{
}

SiteLock::SiteLock(SiteLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_))
{
}

SiteLock& SiteLock::operator=(SiteLock&& other) noexcept
{
    if (this != &other) {
        release();
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

SiteLock::~SiteLock()
{
    release();
}

void SiteLock::release()
{
    if (descriptor_ < 0)
        return;
    // Removed while still held, so that no taker can lock this file once it is gone from
    // the folder; one that opened it meanwhile finds it no longer named and tries anew.
    const QByteArray path = QFile::encodeName(path_);
    if (stillNamedBy(descriptor_, path))
        ::unlink(path.constData());
    ::close(std::exchange(descriptor_, -1));
}

QString siteLockPath(const Site& site)
{
    return QString::fromStdString(site.record) + QStringLiteral(".lock");
}

std::variant<SiteLock, SiteLockRefusal> takeSiteLock(const Site& site, const RunIdentity& run)
{
    using Kind = SiteLockRefusal::Kind;
    const QString path = siteLockPath(site);
    const QByteArray name = QFile::encodeName(path);
    const SiteLockHolder self{QCoreApplication::applicationPid(), QString::fromStdString(run.user),
                              QString::fromStdString(run.host),
                              QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                              QString::fromStdString(run.run)};
    const auto deadline = std::chrono::steady_clock::now() + kHolderWriteWait;
    while (std::chrono::steady_clock::now() < deadline) {
        // Never through a symbolic link, and without blocking on a FIFO of that name.
        const int descriptor =
            ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (descriptor < 0)
            return refusal(Kind::CannotMake, path, errno);
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(descriptor);
            return refusal(Kind::NotALockFile, path);
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK) {
                ::close(descriptor);
                return refusal(Kind::CannotMake, path, error);
            }
            const auto holder = holderIn(contentOf(descriptor));
            ::close(descriptor);
            if (holder) {
                SiteLockRefusal held = refusal(Kind::HeldByAnother, path);
                held.holder = *holder;
                return held;
            }
            std::this_thread::sleep_for(kHolderWritePause);
            continue;
        }
        if (!stillNamedBy(descriptor, name)) {
            ::close(descriptor);
            continue;
        }
        // Empty (made just now) or the file of a holder that died; a file of any other kind
        // with this name is somebody's, never overwritten.
        const QByteArray before = contentOf(descriptor);
        if (!before.isEmpty() && !holderIn(before)) {
            ::close(descriptor);
            return refusal(Kind::NotALockFile, path);
        }
        const QByteArray text = holderText(self);
        if (::ftruncate(descriptor, 0) != 0 ||
            ::pwrite(descriptor, text.constData(), std::size_t(text.size()), 0) != text.size()) {
            const int error = errno;
            ::unlink(name.constData());
            ::close(descriptor);
            return refusal(Kind::CannotMake, path, error);
        }
        return SiteLock(descriptor, path);
    }
    return refusal(Kind::HeldByAnother, path);
}

} // namespace vantrel
