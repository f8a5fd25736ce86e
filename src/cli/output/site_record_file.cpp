#include "cli/output/site_record_file.h"

#include "cli/output/lines.h"
#include "texts/record_texts.h"
#include "texts/settings_texts.h"

namespace vantrel::cli {

std::optional<QString> SiteRecordFile::open(const Site& site, const RunIdentity& run)
{
    site_ = &site;
    run_ = run;
    if (const std::error_code error = log_.open(site.record))
        return texts::recordNotOpened(QString::fromStdString(site.record), error);
    return std::nullopt;
}

void SiteRecordFile::append(const jobs::ReaderJobOutcome& outcome,
                            const jobs::RecordSubject& subject, const SiteGroup& group,
                            std::function<void()> done)
{
    jobs::RecordSubject stamped = subject;
    stamped.identity = RecordIdentityOf(run_, *site_, group.name);
    jobs::AppendDoorLine(
        log_, outcome, stamped, group, texts::settingName,
        [this, done = std::move(done)](const jobs::LineWritten& written) {
            if (!written.ok() && log_.linesNotWritten() == 1)
                printLine(stderr, texts::recordNotWritten(QString::fromStdString(log_.fileName()),
                                                          written.error));
            done();
        });
}

void SiteRecordFile::finish()
{
    log_.finish();
}

void SiteRecordFile::sayUnrecorded() const
{
    if (const int count = log_.linesNotWritten(); count > 0)
        printLine(stderr, texts::doorsWithoutRecordLine(count, log_.firstFailure()));
}

} // namespace vantrel::cli
