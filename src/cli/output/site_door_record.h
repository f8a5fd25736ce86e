#pragma once
// The record as write, flash and read keep it when given door names under a site: each
// door named gets the lines apply would give it (an intent before its reader is changed,
// then its outcome), made by the same line maker; a port named outside the site gets none.
// Commands that change readers hold the site's lock meanwhile, as apply does.

#include "cli/output/job_result.h"
#include "cli/output/site_record_file.h"
#include "core/site.h"
#include "link/site_lock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

class SubcommandParser;

class SiteDoorRecord
{
public:
    // `command` as the lines name it ("write", "flash", "read"); `doors[i]` the door port i
    // names, null for a port that is none.
    SiteDoorRecord(std::string command, const Site* site, std::vector<const SiteDoor*> doors,
                   QStringList ports);
    // Opens the record, and with `locking` takes the site's lock, when some door is named;
    // the exit code that ends the command before anything is sent (said already) when
    // either is refused.
    std::optional<int> open(const SubcommandParser& sub, bool locking);
    // The ROM the lines name: the file a flash sends, not the group's.
    void setRomSha256(std::string digest) { file_.setRomSha256(std::move(digest)); }
    // The write-ahead of door `index`'s job; none for a port that is no door.
    std::function<QCoro::Task<bool>(const jobs::ChangeIntent&)> writeAhead(int index);
    // Appends door `index`'s outcome line and calls `done` once it is on the disk; at once
    // for a port that is no door.
    void append(int index, const jobs::ReaderJobOutcome& outcome, const PortResult& result,
                std::function<void()> done);
    // Waits for every line, and says how many doors have none.
    void finish();
    bool allWritten() const { return !recording_ || file_.allWritten(); }

private:
    jobs::RecordSubject subjectOf(int index) const;
    const SiteGroup& groupOf(int index) const;

    std::string command_;
    const Site* site_ = nullptr;
    std::vector<const SiteDoor*> doors_;
    QStringList ports_;
    bool recording_ = false;
    SiteRecordFile file_;
    std::optional<SiteLock> lock_;
};

} // namespace vantrel::cli
