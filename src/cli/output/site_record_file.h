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

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::cli {

class SiteRecordFile
{
public:
    // Opens the site's record for appending; the message that refuses it, if any, comes
    // before anything is sent.
    // Every line names `run` and the digests of the site as it was read.
    std::optional<QString> open(const Site& site, const RunIdentity& run);
    // Every line names this ROM instead of its group's: the file a flash by door name sends.
    void setRomSha256(std::string digest) { romSha256_ = std::move(digest); }
    // Appends the door's line for `outcome`; `done` is called once the line is on the
    // disk, or could not be written (said on stderr the first time).
    void append(const jobs::ReaderJobOutcome& outcome, const jobs::RecordSubject& subject,
                const SiteGroup& group, std::function<void()> done);
    // The door's intent line, awaited on the door's own thread before its reader is changed:
    // appended on the thread that opened the record, and done once its sync has returned
    // (or its writing failed, said as append says it). False when it could not be written.
    QCoro::Task<bool> writeAhead(jobs::ChangeIntent intent, jobs::RecordSubject subject,
                                 const SiteGroup& group);
    // Each door's latest state as the record held it when this run began: the doors an
    // earlier run left interrupted or unstored.
    std::vector<DoorState> earlierStates() const { return earlierStates_; }
    // Waits until every line appended is on the disk and its `done` has been called.
    void finish();
    bool allWritten() const { return log_.linesNotWritten() == 0; }
    // Doors whose outcome line could not be written (an intent lost alone leaves the door
    // its line).
    int doorsUnrecorded() const { return doorsUnrecorded_; }
    // "3 doors have no line in the site's record: No space left on device" on stderr, when
    // some line could not be written.
    void sayUnrecorded() const;

private:
    RecordIdentity identityOf(const SiteGroup& group) const;
    void tellFailure(const jobs::LineWritten& written);

    jobs::RecordLog log_;
    std::vector<DoorState> earlierStates_;
    int doorsUnrecorded_ = 0;
    std::optional<std::string> romSha256_;
    const Site* site_ = nullptr;
    RunIdentity run_;
};

} // namespace vantrel::cli
