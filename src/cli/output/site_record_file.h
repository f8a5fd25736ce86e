#pragma once
// The site's record as apply and audit write it: one line per door, made from the door's
// job outcome by the record's own line maker and written by the record log below both
// front ends (lines of doors that end together share one sync). What the command line
// adds: its words for a record it cannot open or write, said once on stderr, and the
// count of doors left without a line.

#include "core/run_identity.h"
#include "core/site.h"
#include "jobs/record_line.h"
#include "jobs/record_log.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantrel::cli {

class SiteRecordFile
{
public:
    // Opens the site's record for appending; the message that refuses it, if any, comes
    // before anything is sent.
    // Every line names `run` and the digests of the site as it was read.
    std::optional<QString> open(const Site& site, const RunIdentity& run);
    // Appends the door's line for `outcome`; `done` is called once the line is on the
    // disk, or could not be written (said on stderr the first time).
    void append(const jobs::ReaderJobOutcome& outcome, const jobs::RecordSubject& subject,
                const SiteGroup& group, std::function<void()> done);
    // Waits until every line appended is on the disk and its `done` has been called.
    void finish();
    bool allWritten() const { return log_.linesNotWritten() == 0; }
    // "3 doors have no line in the site's record: No space left on device" on stderr, when
    // some line could not be written.
    void sayUnrecorded() const;

private:
    jobs::RecordLog log_;
    const Site* site_ = nullptr;
    RunIdentity run_;
};

} // namespace vantrel::cli
