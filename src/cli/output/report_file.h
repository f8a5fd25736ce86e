#pragma once
// The report of a provisioning run: one JSON line per reader, appended and flushed to the
// disk as each reader is done, so that a power cut loses at most the reader in progress.
// The file is only ever appended to.

#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

namespace vantrel::cli {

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
