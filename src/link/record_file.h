#pragma once
// The site's record on the disk, opened so that only a regular file is ever read or
// appended to: the last component of its name is never followed as a symbolic link (a link
// put there after the site was checked is refused at the open itself), and a FIFO or a
// device under its name is refused at once instead of blocking or swallowing the lines.

#include "core/record_reading.h"

#include <QFile>
#include <QString>

#include <functional>
#include <string_view>

namespace vantrel {

struct RecordOpen
{
    enum class Result {
        Opened,
        IsALink,
        IsAFolder,
        IsAFifo,
        IsADevice,
        IsNotAFile, // a socket or the like
        Failed,     // `systemText`: the system's words
    };
    Result result = Result::Opened;
    QString systemText;
    bool ok() const { return result == Result::Opened; }
};

// Opens (or creates) the record for appending lines. A record that ends in the middle of a
// line (cut short by a power cut) gets a line break first, so that the next line stands
// whole. On success `file` is open for writing at the end.
RecordOpen openRecordForAppend(QFile& file, const QString& fileName);
// Opens the record for reading; `file` is open at its beginning.
RecordOpen openRecordForReading(QFile& file, const QString& fileName);

// Reads the open record to its end, one line at a time into `reading`; a line longer than
// kMaxRecordLineBytes is stepped over, never held. False, with the system's words in
// `why`, when the reading failed before the end.
bool readRecordLines(QFile& file, RecordReading& reading, QString* why);
// The same for any reader of lines: `line` gets each line kept, `overlong` is told of each
// line stepped over.
bool readRecordLines(QFile& file, const std::function<void(std::string_view line)>& line,
                     const std::function<void()>& overlong, QString* why);

} // namespace vantrel
