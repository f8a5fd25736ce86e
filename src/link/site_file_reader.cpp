#include "link/site_file_reader.h"

#include "core/cfg_file.h"
#include "core/rom_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vantrel {

namespace {

// A site file is a page of text; anything far larger is not one.
constexpr qint64 kMaxSiteFileSize = 4 * 1024 * 1024;

std::optional<std::string> readWhole(const std::string& path, qint64 limit)
{
    QFile file(QString::fromStdString(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(limit + 1);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable> readSiteFromDisk(const QString& fileName)
{
    QFile file(fileName);
    if (QFileInfo(file).isDir())
        return SiteFileUnreadable{QStringLiteral("is a folder")};
    if (!file.open(QIODevice::ReadOnly))
        return SiteFileUnreadable{file.errorString()};
    const QByteArray text = file.read(kMaxSiteFileSize + 1);
    if (text.size() > kMaxSiteFileSize)
        return SiteFileUnreadable{QStringLiteral("too large for a site file")};
    SiteFiles files;
    // One byte past the larger limit lets the readers of settings and ROM files refuse them.
    files.read = [](const std::string& path) {
        return readWhole(path, qint64(std::max<std::uint64_t>(kMaxRomFileSize, kMaxCfgFileSize)));
    };
    files.exists = [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); };
    auto read = ReadSite(std::string_view(text.constData(), std::size_t(text.size())), fileName.toStdString(), files);
    if (auto* site = std::get_if<Site>(&read))
        return std::move(*site);
    return std::get<std::vector<SiteFault>>(std::move(read));
}

} // namespace vantrel
