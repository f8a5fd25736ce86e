#pragma once
// The report of a provisioning run: one JSON line per reader, appended and flushed to the
// disk as each reader is done, so that a power cut loses at most the reader in progress.
// The file is only ever appended to.

#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

namespace vantrel::cli {

// Opens (or creates) `fileName` in `file` for appending JSON lines. A file that ends in the
// middle of a line (cut short by a power cut) gets a line break first, so that the next
// line stands whole. False, with `why` set, when it cannot be opened or repaired.
bool openForAppendingLines(QFile& file, const QString& fileName, QString* why);
// Flushes the file and waits until the system has it on the disk.
bool syncToDisk(QFile& file);
// The object as one line of JSON, ended by its line break. Invalid UTF-8 is replaced
// rather than thrown on: a line is never lost to a byte of a port name.
std::string jsonLine(const nlohmann::ordered_json& object);

class ReportFile
{
public:
    // Opens (or creates) the file for appending. False, with `why` set, when it cannot.
    bool open(const QString& fileName, QString* why);
    bool isOpen() const { return file_.isOpen(); }
    // Writes the object as one line and waits until the system has it on the disk.
    // False when the line could not be written (a full disk, a file gone read-only).
    bool append(const nlohmann::ordered_json& line);
    QString fileName() const { return file_.fileName(); }
    QString errorString() const { return file_.errorString(); }

private:
    QFile file_;
};

} // namespace vantrel::cli
