/*
 * Appends record lines to the file that the site names, giving the present time to a line that has
 * none. open() has to succeed before lines can be appended. Once a write has failed, ok_ stays
 * false even if later lines are written, and further failures are not printed.
 */
#include "cli/site_record_file.h"

#include "cli/cli_common.h"

#include <QDateTime>

namespace vantrel::cli {

std::string recordTime()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

std::optional<QString> SiteRecordFile::open(const Site& site)
{
    QString why;
    const QString name = QString::fromStdString(site.record);
    if (!file_.open(name, &why))
        return name + QStringLiteral(": cannot open the site's record for appending: ") + why;
    return std::nullopt;
}

bool SiteRecordFile::append(RecordLine line)
{
    if (line.time.empty())
        line.time = recordTime();
    if (file_.append(RecordJson(line)))
        return true;
    if (ok_)
        printLine(stderr, file_.fileName() + QStringLiteral(": cannot write the site's record: ") + file_.errorString());
    ok_ = false;
    return false;
}

} // namespace vantrel::cli
