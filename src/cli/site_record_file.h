#pragma once
// The site's record as commands write it: one JSON line per door, appended and flushed to
// the disk as each door is done. Only apply and audit under a site (and the window's
// writes to a door of the site) write it; a line is never rewritten.

#include "cli/report_file.h"
#include "core/site_record.h"

#include <QString>

#include <optional>

namespace vantrel::cli {

class SiteRecordFile
{
public:
    // Opens the site's record for appending; the message that refuses it, if any, comes
    // before anything is sent.
    std::optional<QString> open(const Site& site);
    // Stamps the line with the time (UTC) and appends it. False, after saying why once on
    // stderr, when it could not be written.
    bool append(RecordLine line);
    bool allWritten() const { return ok_; }

private:
    ReportFile file_;
    bool ok_ = true;
};

// The current time as the record writes it: UTC, ISO 8601 with milliseconds.
std::string recordTime();

} // namespace vantrel::cli
