#include "cli/output/site_record_file.h"

#include "cli/output/lines.h"
#include "cli/output/report_file.h"
#include "texts/settings_texts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace vantrel::cli {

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
    QString why;
    if (!openForAppendingLines(file_, name, &why))
        return name + QStringLiteral(": cannot open the site's record for appending: ") + why;
    return std::nullopt;
}

bool SiteRecordFile::append(RecordLine line)
{
    if (line.time.empty())
        line.time = recordTime();
    const std::string text =
        jsonLine(RecordJson(line, [](std::string_view key) { return texts::settingName(key); }));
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
    if (!syncToDisk(file_))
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
