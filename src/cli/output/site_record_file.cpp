/*
 * Writes one site's record through a RecordLog and turns its failures into messages on stderr.
 * open() must come first, since it sets the site and the run that identityOf() stamps on intent
 * and outcome lines alike. append() reports through a callback and writeAhead() through an awaited
 * future. After finish(), sayUnrecorded() has the complete count of doors left without a line.
 */
#include "cli/output/site_record_file.h"

#include "cli/output/lines.h"
#include "link/record_file.h"
#include "link/thread_handoff.h"
#include "texts/record_texts.h"
#include "texts/settings_texts.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>

#include <memory>

namespace vantrel::cli {

std::optional<QString> SiteRecordFile::open(const Site& site, const RunIdentity& run)
{
    // Kept as a pointer, so the site must outlive this object.
    site_ = &site;
    run_ = run;
    // Read before the first line of this run is appended; a record not there yet holds
    // nothing about any door.
    RecordReading reading(site);
    QFile earlier;
    QString unread; // a record that cannot be read to its end tells what it could
    if (openRecordForReading(earlier, QString::fromStdString(site.record)).ok())
        readRecordLines(earlier, reading, &unread);
    earlierStates_ = reading.states();
    if (const std::error_code error = log_.open(site.record))
        return texts::recordNotOpened(QString::fromStdString(site.record), error);
    return std::nullopt;
}

void SiteRecordFile::append(const jobs::ReaderJobOutcome& outcome,
                            const jobs::RecordSubject& subject, const SiteGroup& group,
                            std::function<void()> done)
{
    jobs::RecordSubject stamped = subject;
    stamped.identity = identityOf(group);
    // A failed line still calls done, or the caller would wait forever; it is counted first, so
    // done already sees the new count.
    jobs::AppendDoorLine(log_, outcome, stamped, group, texts::settingName,
                         [this, done = std::move(done)](const jobs::LineWritten& written) {
                             tellFailure(written);
                             if (!written.ok())
                                 ++doorsUnrecorded_;
                             done();
                         });
}

RecordIdentity SiteRecordFile::identityOf(const SiteGroup& group) const
{
    RecordIdentity identity = RecordIdentityOf(run_, *site_, group.name);
    // A digest set for the run replaces the one taken from the site.
    if (romSha256_)
        identity.romSha256 = *romSha256_;
    return identity;
}

void SiteRecordFile::tellFailure(const jobs::LineWritten& written)
{
    // Later failures raise the log's count above one and stay silent, so a full disk is not
    // reported anew for each door.
    if (!written.ok() && log_.linesNotWritten() == 1)
        printLine(stderr,
                  texts::recordNotWritten(QString::fromStdString(log_.fileName()), written.error));
}

QCoro::Task<bool> SiteRecordFile::writeAhead(jobs::ChangeIntent intent, jobs::RecordSubject subject,
                                             const SiteGroup& group)
{
    // Shared because both callbacks hold the promise and a QPromise cannot be copied; it must live
    // until finish() is called.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> onDisk = promise->future();
    promise->start();
    // The group is a reference, so it is read here, before the coroutine first suspends.
    subject.identity = identityOf(group);
    postToThread(&log_, [this, promise, intent = std::move(intent), subject = std::move(subject)] {
        log_.append(jobs::RecordText(jobs::IntentLineOf(intent, subject), texts::settingName),
                    [this, promise](const jobs::LineWritten& written) {
                        tellFailure(written);
                        // False tells the awaiting job that its intent is not in the record; such
                        // a failure does not add to doorsUnrecorded_.
                        promise->addResult(written.ok());
                        promise->finish();
                    });
    });
    co_return co_await onDisk;
}

void SiteRecordFile::finish()
{
    log_.finish();
}

void SiteRecordFile::sayUnrecorded() const
{
    if (doorsUnrecorded_ > 0)
        printLine(stderr, texts::doorsWithoutRecordLine(doorsUnrecorded_, log_.firstFailure()));
}

} // namespace vantrel::cli
