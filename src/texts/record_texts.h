#pragma once
// The English words for the site's record on the disk: why it could not be opened, and the
// lines of it a report had to skip.

#include "core/record_reading.h"
#include "link/record_file.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <system_error>
#include <vector>

namespace vantrel::texts {

// Why the record could not be opened (after "cannot open the site's record ...: "):
// "it is a symbolic link (...)", or the system's words.
QString recordOpenRefusal(const RecordOpen& open);
// Why a line of the record was skipped: "\"ok\" is 1, not true or false".
QString recordLineFault(const RecordLineFault& fault);
// The lines skipped by number, neighbours run together: "lines 3, 7-9, 12 and 40 more"
// (`count` in all, `named` the first of them).
QString recordLineNumbers(const std::vector<SkippedRecordLine>& named, std::int64_t count);
// "RECORD:LINE: line skipped: why" for each line named, and how many in all when there
// were more.
QStringList recordLinesSkipped(const QString& fileName, const RecordReading& reading);

// The site's record refused as it was opened to be written: "FILE: cannot open the site's
// record for appending: " and the system's words ("is a folder" for a folder).
QString recordNotOpened(const QString& fileName, const std::error_code& error);
// A line of the site's record lost, said once: "FILE: cannot write the site's record: No
// space left on device".
QString recordNotWritten(const QString& fileName, const std::error_code& error);
// The doors left without a line at the end: "3 doors have no line in the site's record: No
// space left on device".
QString doorsWithoutRecordLine(int count, const std::error_code& error);

} // namespace vantrel::texts
