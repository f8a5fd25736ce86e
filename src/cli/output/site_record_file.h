#pragma once
// The site's record as commands write it: one JSON line per door, appended as each door is
// done and handed to the system at once; the lines of doors that end together are then
// made durable with one sync of the disk (a hundred doors ending at once wait for one sync,
// not a hundred in a row). Only apply and audit under a site (and the window's writes to a
// door of the site) write it; a line is never rewritten.

#include "core/site_record.h"

#include <QFile>
#include <QString>

#include <optional>

namespace vantrel::cli {

class SiteRecordFile
{
public:
    ~SiteRecordFile();
    // Opens the site's record for appending; the message that refuses it, if any, comes
    // before anything is sent.
    std::optional<QString> open(const Site& site);
    // Stamps the line with the time (UTC) and appends it; the sync follows once the
    // calling thread's event loop has taken the lines that came with it. False, after
    // saying why once on stderr, when it could not be written.
    bool append(RecordLine line);
    // Every line appended so far on the disk. False when that failed.
    bool sync();
    bool allWritten() const { return ok_; }

private:
    void failed();

    QFile file_;
    bool ok_ = true;
    bool syncPending_ = false;
};

// The current time as the record writes it: UTC, ISO 8601 with milliseconds.
std::string recordTime();

} // namespace vantrel::cli
