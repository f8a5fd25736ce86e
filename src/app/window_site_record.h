#pragma once
// The site's record as the window writes it: a read or a write of a door becomes the line
// the command line would write for the same outcome, through the same record log, and a
// write holds the site's lock from before its first byte until its line is on the disk, so
// that a window write and an apply never work on one site at once.

#include "app/window_messages.h"
#include "core/run_identity.h"
#include "core/site.h"
#include "jobs/job_outcome.h"
#include "jobs/record_line.h"
#include "jobs/record_log.h"
#include "link/site_lock.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <system_error>
#include <variant>

namespace vantrel::app {

class WindowSiteRecord
{
public:
    explicit WindowSiteRecord(std::shared_ptr<const Site> site);

    // Takes the site's lock for one write from the window, run as `run`; why not when
    // another writer holds it or it cannot be had (nothing is to be sent then).
    std::optional<SiteLockRefusal> lockForWrite(const RunIdentity& run);
    // Lets the lock go: once the write's line is on the disk, or when the write did not start.
    void unlock() { lock_.reset(); }

    // Appends the line of `command`'s job on `door`, stamped with `run` and the site's
    // digests, and resolves once the line is on the disk or could not be written (the
    // system's reason). The record is opened at the first line and kept open.
    QCoro::Task<jobs::LineWritten> appendDoorLine(WindowJob command,
                                                  const jobs::ReaderJobOutcome& outcome,
                                                  const SiteDoor& door, const RunIdentity& run);

    // The intent line of a write to `door`, before anything it names is sent: true once it
    // is on the disk; false when it could not be written (the outcome's line then says
    // why, as the record takes it), and the
    // write sends nothing. Taken by value: the coroutine outlives its caller's statement.
    QCoro::Task<bool> writeAhead(jobs::ChangeIntent intent, SiteDoor door, RunIdentity run);

    const std::string& fileName() const { return site_->record; }

private:
    // Opens the record at its first line; the system's reason when it cannot be opened.
    std::error_code openLog();
    // Appends `text` and resolves once it is on the disk or could not be written.
    QCoro::Task<jobs::LineWritten> appendText(std::string text);

    std::shared_ptr<const Site> site_;
    jobs::RecordLog log_;
    bool opened_ = false;
    std::optional<SiteLock> lock_;
};

// The subject of a window job's line: the command as the record names it ("read (window)",
// "write (window)"), the door, its resolved port and the result in the command line's words.
jobs::RecordSubject windowRecordSubject(WindowJob command, const jobs::ReaderJobOutcome& outcome,
                                        const SiteDoor& door, const RecordIdentity& identity);

} // namespace vantrel::app
