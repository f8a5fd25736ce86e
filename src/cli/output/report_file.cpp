/*
 * Appends JSON lines to a file and waits for the disk after each one. Opening first mends a file
 * whose last line was cut short, so old and new lines do not run together.
 */
#include "cli/output/report_file.h"

#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

// A missing, empty or unreadable file counts as whole; the opening for append that follows reports
// the error, if there is one.
bool endsMidLine(const QString& fileName)
{
    QFile existing(fileName);
    if (!existing.open(QIODevice::ReadOnly) || existing.size() == 0)
        return false;
    if (!existing.seek(existing.size() - 1))
        return false;
    char last = '\n';
    return existing.getChar(&last) && last != '\n';
}

} // namespace

bool openForAppendingLines(QFile& file, const QString& fileName, QString* why)
{
    if (QFileInfo(fileName).isDir()) {
        *why = QStringLiteral("is a folder");
        return false;
    }
    // Checked before the opening below, whose handle can write but not read.
    const bool repair = endsMidLine(fileName);
    file.setFileName(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *why = file.errorString();
        return false;
    }
    if (repair && (!file.putChar('\n') || !syncToDisk(file))) {
        *why = file.errorString();
        // Closed again so that isOpen does not report a file that was refused.
        file.close();
        return false;
    }
    return true;
}

bool syncToDisk(QFile& file)
{
    // Qt's own buffer must reach the system first, or the sync would miss the bytes still in it.
    if (!file.flush())
        return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

std::string jsonLine(const nlohmann::ordered_json& object)
{
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

bool ReportFile::open(const QString& fileName, QString* why)
{
    return openForAppendingLines(file_, fileName, why);
}

bool ReportFile::append(const nlohmann::ordered_json& line)
{
    const std::string text = jsonLine(line);
    return file_.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
           syncToDisk(file_);
}

} // namespace vantrel::cli
