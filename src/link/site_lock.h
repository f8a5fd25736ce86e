#pragma once
// One apply (or window write) per site at a time. Two applies on one site fight over every
// reader and interleave the record's lines; the second is refused before it touches a door,
// told who runs the first. The lock is a lock file beside the site's record, held by the
// system's file lock for as long as the lock object lives: when its process dies, even by
// kill -9, the system lets go, so a crash never leaves a site locked. The file says who
// holds it, for the refusal. Readers of the record (audit, report) take no lock.

#include "core/run_identity.h"
#include "core/site.h"

#include <QString>

#include <cstdint>
#include <variant>

namespace vantrel {

// Who holds a site's lock, as its lock file says.
struct SiteLockHolder
{
    qint64 pid = 0;
    QString user;
    QString host;
    QString since; // when it took the lock: UTC, ISO 8601
    QString run;   // its run id
    bool operator==(const SiteLockHolder&) const = default;
};

struct SiteLockRefusal
{
    enum class Kind {
        HeldByAnother, // `holder` holds it (empty when its file did not yet say who)
        CannotMake,    // the lock file cannot be made, opened or locked: `systemText`
        NotALockFile,  // something else has the lock file's name; left untouched
    };
    Kind kind = Kind::HeldByAnother;
    QString path; // the lock file
    SiteLockHolder holder;
    QString systemText;
};

// A held lock; released (its file removed) when destroyed or released.
class SiteLock
{
public:
    SiteLock(SiteLock&& other) noexcept;
    SiteLock& operator=(SiteLock&& other) noexcept;
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;
    ~SiteLock();

    const QString& path() const { return path_; }
    void release();

private:
    friend std::variant<SiteLock, SiteLockRefusal> takeSiteLock(const Site& site,
                                                                const RunIdentity& run);
    SiteLock(std::intptr_t handle, QString path);

    std::intptr_t handle_ = -1; // the lock file's, as lock_file.h has it
    QString path_;
};

// The lock file of a site: its record's name with ".lock" added.
QString siteLockPath(const Site& site);

// The site's lock for this run, or why it cannot be had; never waits for another holder.
std::variant<SiteLock, SiteLockRefusal> takeSiteLock(const Site& site, const RunIdentity& run);

} // namespace vantrel
