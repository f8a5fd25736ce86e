#include "cli/output/report_file.h"

#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

// A line cut short by a power cut must not swallow the next one: such a file gets a line
// break before the first new line.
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

bool syncToDisk(QFile& file)
{
    if (!file.flush())
        return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

bool ReportFile::open(const QString& fileName, QString* why)
{
    if (QFileInfo(fileName).isDir()) {
        *why = QStringLiteral("is a folder");
        return false;
    }
    const bool repair = endsMidLine(fileName);
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *why = file_.errorString();
        return false;
    }
    if (repair && (!file_.putChar('\n') || !syncToDisk(file_))) {
        *why = file_.errorString();
        file_.close();
        return false;
    }
    return true;
}

bool ReportFile::append(const nlohmann::ordered_json& line)
{
    // Invalid UTF-8 is replaced rather than thrown on: a report line is never lost to a
    // byte of a port name.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    return file_.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
           syncToDisk(file_);
}

} // namespace vantrel::cli
