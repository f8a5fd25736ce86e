#include "cli/output/site_record_file.h"

#include "cli/output/lines.h"
#include "cli/output/texts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

// A line cut short by a power cut must not swallow the next one.
bool endsMidLine(const QString& fileName)
{
    QFile existing(fileName);
    if (!existing.open(QIODevice::ReadOnly) || existing.size() == 0 ||
        !existing.seek(existing.size() - 1))
        return false;
    char last = '\n';
    return existing.getChar(&last) && last != '\n';
}

} // namespace

std::string recordTime()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

SiteRecordFile::~SiteRecordFile()
{
    sync();
}

std::optional<QString> SiteRecordFile::open(const Site& site)
{
    const QString name = QString::fromStdString(site.record);
    const QString refusal =
        name + QStringLiteral(": cannot open the site's record for appending: ");
    if (QFileInfo(name).isDir())
        return refusal + QStringLiteral("is a folder");
    const bool repair = endsMidLine(name);
    file_.setFileName(name);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return refusal + file_.errorString();
    if (repair && (!file_.putChar('\n') || !file_.flush()))
        return refusal + file_.errorString();
    return std::nullopt;
}

bool SiteRecordFile::append(RecordLine line)
{
    if (line.time.empty())
        line.time = recordTime();
    // Invalid UTF-8 is replaced rather than thrown on: a line is never lost to a byte of a
    // port name.
    const std::string text =
        RecordJson(line, [](std::string_view key) { return texts::settingName(key); })
            .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
        '\n';
    if (file_.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file_.flush()) {
        failed();
        return false;
    }
    if (!std::exchange(syncPending_, true))
        QTimer::singleShot(0, &file_, [this] { sync(); });
    return true;
}

bool SiteRecordFile::sync()
{
    if (!std::exchange(syncPending_, false) || !file_.isOpen())
        return ok_;
#ifdef _WIN32
    const bool synced = _commit(file_.handle()) == 0;
#else
    const bool synced = ::fsync(file_.handle()) == 0;
#endif
    if (!synced)
        failed();
    return ok_;
}

void SiteRecordFile::failed()
{
    if (ok_)
        printLine(stderr, file_.fileName() + QStringLiteral(": cannot write the site's record: ") +
                              file_.errorString());
    ok_ = false;
}

} // namespace vantrel::cli
