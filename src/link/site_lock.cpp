#include "link/site_lock.h"

#include "link/lock_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace vantrel {

namespace {

// A holder writes who it is a moment after it has the lock; a taker that finds the lock
// held and the file not yet saying by whom looks again this often, for at most this long
// (a holder the system has not let run meanwhile, on a loaded machine), before it says the
// lock is held without saying by whom.
constexpr auto kHolderWritePause = std::chrono::milliseconds{2};
constexpr auto kHolderWriteWait = std::chrono::seconds{2};
// A lock file says five facts on one line; anything much longer is not one.
constexpr std::size_t kMaxLockFileSize = 4096;

lock_file::NativePath nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

std::optional<SiteLockHolder> holderIn(const std::string& bytes)
{
    const QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())))
            .object();
    if (!o.value(u"pid").isDouble() || !o.value(u"user").isString() ||
        !o.value(u"host").isString() || !o.value(u"since").isString())
        return std::nullopt;
    return SiteLockHolder{qint64(o.value(u"pid").toDouble()), o.value(u"user").toString(),
                          o.value(u"host").toString(), o.value(u"since").toString(),
                          o.value(u"run").toString()};
}

std::string holderText(const SiteLockHolder& holder)
{
    const QJsonObject o{{QStringLiteral("pid"), holder.pid},
                        {QStringLiteral("user"), holder.user},
                        {QStringLiteral("host"), holder.host},
                        {QStringLiteral("since"), holder.since},
                        {QStringLiteral("run"), holder.run}};
    return (QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n').toStdString();
}

SiteLockRefusal refusal(SiteLockRefusal::Kind kind, const QString& path, unsigned long error = 0)
{
    SiteLockRefusal r;
    r.kind = kind;
    r.path = path;
    if (error != 0)
        r.systemText = QString::fromLocal8Bit(lock_file::systemText(error));
    return r;
}

} // namespace

SiteLock::SiteLock(std::intptr_t handle, QString path) : handle_(handle), path_(std::move(path)) {}

SiteLock::SiteLock(SiteLock&& other) noexcept
    : handle_(std::exchange(other.handle_, lock_file::kNoHandle)), path_(std::move(other.path_))
{
}

SiteLock& SiteLock::operator=(SiteLock&& other) noexcept
{
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, lock_file::kNoHandle);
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
    if (handle_ != lock_file::kNoHandle)
        lock_file::releaseHeld(std::exchange(handle_, lock_file::kNoHandle), nativePath(path_));
}

QString siteLockPath(const Site& site)
{
    return QString::fromStdString(site.record) + QStringLiteral(".lock");
}

std::variant<SiteLock, SiteLockRefusal> takeSiteLock(const Site& site, const RunIdentity& run)
{
    using Kind = SiteLockRefusal::Kind;
    const QString path = siteLockPath(site);
    const lock_file::NativePath name = nativePath(path);
    const SiteLockHolder self{QCoreApplication::applicationPid(), QString::fromStdString(run.user),
                              QString::fromStdString(run.host),
                              QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                              QString::fromStdString(run.run)};
    const auto deadline = std::chrono::steady_clock::now() + kHolderWriteWait;
    while (std::chrono::steady_clock::now() < deadline) {
        const lock_file::Opened opened = lock_file::open(name);
        if (opened.notAFile)
            return refusal(Kind::NotALockFile, path);
        if (opened.handle == lock_file::kNoHandle)
            return refusal(Kind::CannotMake, path, opened.error);
        const lock_file::Handle file = opened.handle;
        unsigned long error = 0;
        switch (lock_file::tryLock(file, &error)) {
        case lock_file::Lock::Failed:
            lock_file::close(file);
            return refusal(Kind::CannotMake, path, error);
        case lock_file::Lock::HeldElsewhere: {
            const auto holder = holderIn(lock_file::contentOf(file, kMaxLockFileSize + 1));
            lock_file::close(file);
            if (holder) {
                SiteLockRefusal held = refusal(Kind::HeldByAnother, path);
                held.holder = *holder;
                return held;
            }
            std::this_thread::sleep_for(kHolderWritePause);
            continue;
        }
        case lock_file::Lock::Taken:
            break;
        }
        if (!lock_file::stillNamedBy(file, name)) {
            lock_file::close(file);
            continue;
        }
        // Empty (made just now, or let go of) or the file of a holder that died; a file of
        // any other kind with this name is somebody's, never overwritten.
        const std::string before = lock_file::contentOf(file, kMaxLockFileSize + 1);
        if (!before.empty() && !holderIn(before)) {
            lock_file::close(file);
            return refusal(Kind::NotALockFile, path);
        }
        if (!lock_file::replaceContent(file, holderText(self), &error)) {
            lock_file::releaseHeld(file, name);
            return refusal(Kind::CannotMake, path, error);
        }
        return SiteLock(file, path);
    }
    return refusal(Kind::HeldByAnother, path);
}

} // namespace vantrel
