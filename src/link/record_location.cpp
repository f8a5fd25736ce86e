#include "link/record_location.h"

#include "core/record_reading.h"

#include <QFile>

#include <filesystem>
#include <vector>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// A file the site names, which the record may not be.
struct NamedFile
{
    std::string path;
    std::string member; // "settings", "rom", "ca", "cert", "key"
    std::string owner;  // the group or server that names it
};

std::vector<NamedFile> namedFiles(const Site& site)
{
    std::vector<NamedFile> files;
    for (const SiteGroup& group : site.groups) {
        files.push_back({group.settingsFile, "settings", group.name});
        if (group.firmware)
            files.push_back({group.firmware->rom, "rom", group.name});
    }
    for (const SiteServer& server : site.servers) {
        const ServerCredentials& c = server.credentials;
        for (const auto& [path, member] :
             {std::pair{&c.ca, "ca"}, std::pair{&c.cert, "cert"}, std::pair{&c.key, "key"}})
            if (!path->empty())
                files.push_back({*path, member, server.name});
    }
    return files;
}

// The site's paths are UTF-8, whatever the system's narrow encoding.
fs::path pathOf(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

bool sameFile(const fs::path& a, const std::string& b)
{
    std::error_code ec;
    return !b.empty() && fs::equivalent(a, pathOf(b), ec) && !ec;
}

// The record's first line with its line break, as much of it as a record line can be;
// empty for an empty file.
std::optional<QByteArray> firstLine(const std::string& path, QString* why)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    return file.readLine(qint64(kMaxRecordLineBytes) + 2);
}

SiteFault refused(const Site& site, SiteFault::Record why)
{
    SiteFault fault;
    fault.kind = SiteFault::Kind::RecordRefused;
    fault.where = site.recordWhere;
    fault.path = site.record;
    fault.record = why;
    return fault;
}

} // namespace

std::optional<SiteFault> recordLocationFault(const Site& site)
{
    using R = SiteFault::Record;
    const fs::path record = pathOf(site.record);
    std::error_code ec;
    switch (fs::symlink_status(record, ec).type()) {
    case fs::file_type::not_found: {
        const fs::path folder = record.has_parent_path() ? record.parent_path() : fs::path(".");
        if (fs::is_directory(folder, ec))
            return std::nullopt;
        SiteFault fault = refused(site, R::NoFolder);
        const std::u8string name = folder.u8string();
        fault.detail = std::string(name.begin(), name.end());
        return fault;
    }
    case fs::file_type::symlink:
        return refused(site, R::IsALink);
    case fs::file_type::directory:
        return refused(site, R::IsAFolder);
    case fs::file_type::fifo:
        return refused(site, R::IsAFifo);
    case fs::file_type::block:
    case fs::file_type::character:
        return refused(site, R::IsADevice);
    case fs::file_type::regular:
        break;
    case fs::file_type::none: {
        SiteFault fault = refused(site, R::Unreadable);
        fault.detail = ec.message();
        return fault;
    }
    default:
        return refused(site, R::IsNotAFile);
    }
    if (sameFile(record, site.file))
        return refused(site, R::IsTheSiteFile);
    for (std::size_t i = 1; i < site.sources.size(); ++i) {
        if (!sameFile(record, site.sources[i].path))
            continue;
        SiteFault fault = refused(site, R::IsAnIncludedFile);
        fault.detail = site.sources[i].path;
        return fault;
    }
    for (const NamedFile& named : namedFiles(site)) {
        if (!sameFile(record, named.path))
            continue;
        SiteFault fault = refused(site, R::IsANamedFile);
        fault.member = named.member;
        fault.name = named.owner;
        return fault;
    }
    QString why;
    const auto first = firstLine(site.record, &why);
    if (!first) {
        SiteFault fault = refused(site, R::Unreadable);
        fault.detail = why.toStdString();
        return fault;
    }
    const QByteArray text = first->endsWith('\n') ? first->chopped(1) : *first;
    if (!first->isEmpty() &&
        !BeginsAsRecord(std::string_view(text.constData(), std::size_t(text.size()))))
        return refused(site, R::HoldsOtherText);
    return std::nullopt;
}

} // namespace vantrel
