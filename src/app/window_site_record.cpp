/*
 * Keeps a site's record for writes and reads made from the window. A write calls lockForWrite
 * first and keeps the lock in lock_ until unlock, while writeAhead and appendDoorLine each turn
 * their data into text and pass it to appendText. Both open the log through openLog first, so a
 * failed open ends them before any text is built. Neither checks that the lock is held; that order
 * is the caller's to keep.
 */
#include "app/window_site_record.h"

#include "texts/settings_texts.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <utility>

namespace vantrel::app {

WindowSiteRecord::WindowSiteRecord(std::shared_ptr<const Site> site) : site_(std::move(site)) {}

// An empty result means the lock is now held in lock_; on a refusal lock_ is left as it was.
std::optional<SiteLockRefusal> WindowSiteRecord::lockForWrite(const RunIdentity& run)
{
    auto taken = takeSiteLock(*site_, run);
    if (auto* refusal = std::get_if<SiteLockRefusal>(&taken))
        return std::move(*refusal);
    lock_.emplace(std::get<SiteLock>(std::move(taken)));
    return std::nullopt;
}

// The subject keeps a pointer to `door`, so the door must outlive it. Any command other than Read,
// Firmware included, is named "write (window)".
jobs::RecordSubject windowRecordSubject(WindowJob command, const jobs::ReaderJobOutcome& outcome,
                                        const SiteDoor& door, const RecordIdentity& identity)
{
    return {command == WindowJob::Read ? "read (window)" : "write (window)",
            &door,
            door.resolvedPort,
            outcome.ok(),
            recordResultText(command, outcome).toStdString(),
            identity};
}

std::error_code WindowSiteRecord::openLog()
{
    // A record that could not be opened is tried again at the next line: the disk may have
    // been mounted or freed meanwhile.
    if (!opened_) {
        if (const std::error_code error = log_.open(site_->record))
            return error;
        // Set only after a successful open, so a failure leaves the next call free to try again.
        opened_ = true;
    }
    return {};
}

QCoro::Task<jobs::LineWritten> WindowSiteRecord::appendText(std::string text)
{
    // Shared because QPromise can only be moved, while the callback's copies must all reach the
    // same one. If the last copy goes unfinished, QPromise cancels the future, which wakes the
    // wait below with no result.
    auto promise = std::make_shared<QPromise<jobs::LineWritten>>();
    QFuture<jobs::LineWritten> told = promise->future();
    promise->start();
    log_.append(text, [promise](const jobs::LineWritten& written) {
        promise->addResult(written);
        promise->finish();
    });
    co_await told;
    // Not told at all only when the log went first, with the window.
    if (told.resultCount() == 0)
        co_return jobs::LineWritten{std::make_error_code(std::errc::operation_canceled)};
    co_return told.result();
}

QCoro::Task<jobs::LineWritten>
WindowSiteRecord::appendDoorLine(WindowJob command, const jobs::ReaderJobOutcome& outcome,
                                 const SiteDoor& door, const RunIdentity& run)
{
    if (const std::error_code error = openLog())
        co_return jobs::LineWritten{error};
    const SiteGroup* group = site_->group(door.group);
    if (!group)
        co_return jobs::LineWritten{};
    // The names of the settings are the command line's: the record is one file for both.
    const RecordLine line = jobs::RecordLineOf(
        outcome,
        windowRecordSubject(command, outcome, door, RecordIdentityOf(run, *site_, door.group)),
        *group);
    // The text is complete before this coroutine first suspends, so the referenced outcome, door
    // and run are not read after the wait.
    co_return co_await appendText(jobs::RecordText(line, texts::settingName));
}

QCoro::Task<bool> WindowSiteRecord::writeAhead(jobs::ChangeIntent intent, SiteDoor door,
                                               RunIdentity run)
{
    // Starts as the result of the open: an error skips the append and comes back as false.
    jobs::LineWritten written{openLog()};
    if (written.ok()) {
        jobs::RecordSubject subject;
        subject.command = "write (window)";
        subject.door = &door;
        subject.port = door.resolvedPort;
        subject.identity = RecordIdentityOf(run, *site_, door.group);
        written = co_await appendText(
            jobs::RecordText(jobs::IntentLineOf(intent, subject), texts::settingName));
    }
    co_return written.ok();
}

} // namespace vantrel::app
