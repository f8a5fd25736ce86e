#include "link/site_file_reader.h"

#include "core/cfg_file.h"
#include "core/rom_file.h"
#include "link/port_path.h"
#include "link/record_location.h"
#include "link/tls_setup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace vantrel {

namespace {

constexpr auto kMaxSiteFileSize = qint64(kMaxSiteFileBytes);

std::optional<std::string> readWhole(const std::string& path, qint64 limit)
{
    QFile file(QString::fromStdString(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(limit + 1);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string sha256Hex(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Two serial paths of one device are one port: each door's path is followed to the device
// file it leads to; the later door of two on one device is at fault, at its own place.
std::vector<SiteFault> doorsOnOneDevice(const Site& site)
{
    std::vector<SiteFault> faults;
    QHash<QString, const SiteDoor*> devices;
    for (const SiteDoor& door : site.doors) {
        const QString port = QString::fromStdString(door.resolvedPort);
        if (isNetworkPort(port))
            continue;
        const QFileInfo info(localDevicePath(port));
        if (!info.exists())
            continue;
        const QString device = info.canonicalFilePath();
        if (const SiteDoor* first = devices.value(device)) {
            SiteFault fault;
            fault.kind = SiteFault::Kind::PortTakenTwice;
            fault.where = door.where;
            fault.name = door.name;
            fault.other = first->name;
            fault.detail = device.toStdString();
            faults.push_back(std::move(fault));
            continue;
        }
        devices.insert(device, &door);
    }
    return faults;
}

// What a command would find only when it opened a door behind a server: credentials that
// cannot be used (a key others may read, an encrypted key whose passphrase is wrong or
// cannot be had, a file that holds no certificate). Found here, before any reader is
// touched; an encrypted key is opened here, with `passphrases`, once for every door.
std::vector<SiteFault> unusableCredentials(const Site& site, const KeyPassphraseSource* passphrases)
{
    using Kind = TlsCredentialsFailure::Kind;
    std::vector<SiteFault> faults;
    for (const SiteServer& server : site.servers) {
        const ServerCredentials& c = server.credentials;
        if (c.ca.empty() && c.cert.empty() && c.key.empty())
            continue;
        TlsCredentialsFailure failure;
        loadTlsCredentials(TlsCredentials{c.ca, c.pin, c.cert, c.key}, &failure, passphrases);
        SiteFault fault;
        fault.kind = SiteFault::Kind::CredentialsRefused;
        switch (failure.kind) {
        case Kind::Unreadable:
            fault.credentials = SiteFault::Credentials::Unreadable;
            fault.detail = failure.systemText.toStdString();
            break;
        case Kind::NoCertificate:
            fault.credentials = SiteFault::Credentials::NoCertificate;
            break;
        case Kind::NoKey:
            fault.credentials = SiteFault::Credentials::NoKey;
            break;
        case Kind::KeyReadableByOthers:
            fault.credentials = SiteFault::Credentials::KeyReadableByOthers;
            fault.mode = failure.mode;
            break;
        case Kind::KeyHasPassphrase:
            // A command that reaches no door leaves the key locked.
            if (!passphrases)
                continue;
            fault.credentials = SiteFault::Credentials::KeyHasPassphrase;
            break;
        case Kind::KeyDoesNotMatchCertificate:
            fault.credentials = SiteFault::Credentials::KeyDoesNotMatchCertificate;
            break;
        case Kind::WrongPassphrase:
            fault.credentials = SiteFault::Credentials::WrongPassphrase;
            break;
        case Kind::PassphraseFileUnreadable:
            fault.credentials = SiteFault::Credentials::PassphraseFileUnreadable;
            fault.detail = failure.systemText.toStdString();
            break;
        case Kind::PassphraseFileReadableByOthers:
            fault.credentials = SiteFault::Credentials::PassphraseFileReadableByOthers;
            fault.mode = failure.mode;
            break;
        case Kind::PassphraseNotTyped:
            fault.credentials = SiteFault::Credentials::PassphraseNotTyped;
            break;
        default:
            // The site's reading has found the others; no TLS here is the port's to say.
            continue;
        }
        fault.name = server.name;
        fault.path = failure.file.toStdString();
        fault.other = failure.passphraseFile.toStdString();
        fault.member = fault.path == c.key ? "key" : fault.path == c.cert ? "cert" : "ca";
        const auto place = server.places.find(fault.member);
        fault.where = place != server.places.end() ? place->second : server.where;
        faults.push_back(std::move(fault));
    }
    return faults;
}

// The system's table of names, read as the resolver reads it, never over the network.
std::string hostsFileText()
{
#ifdef Q_OS_WIN
    const QString path = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")) +
                         QStringLiteral("\\System32\\drivers\\etc\\hosts");
#else
    const QString path = QStringLiteral("/etc/hosts");
#endif
    return readWhole(path.toStdString(), kMaxSiteFileSize).value_or(std::string());
}

} // namespace

std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable>
readSiteFromDisk(const QString& fileName, const KeyPassphraseSource* passphrases)
{
    QFile file(fileName);
    if (QFileInfo(file).isDir())
        return SiteFileUnreadable{SiteFileUnreadable::Kind::IsFolder, {}, 0};
    if (!file.open(QIODevice::ReadOnly))
        return SiteFileUnreadable{SiteFileUnreadable::Kind::CannotOpen, file.errorString(), 0};
    const QByteArray text = file.read(kMaxSiteFileSize + 1);
    if (text.size() > kMaxSiteFileSize)
        return SiteFileUnreadable{SiteFileUnreadable::Kind::TooLarge, {}, kMaxSiteFileSize};
    SiteFiles files;
    // One byte past the largest limit lets the readers of settings, ROM and included site
    // files refuse them.
    files.read = [](const std::string& path) {
        return readWhole(
            path, qint64(std::max({std::uint64_t{kMaxRomFileSize}, std::uint64_t{kMaxCfgFileSize},
                                   std::uint64_t{kMaxSiteFileBytes}})));
    };
    files.list = [](const std::string& folder) -> std::optional<std::vector<SiteFolderEntry>> {
        const QDir dir(QString::fromStdString(folder));
        if (!dir.exists())
            return std::nullopt;
        std::vector<SiteFolderEntry> entries;
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            entries.push_back({entry.fileName().toStdString(), entry.isDir()});
        return entries;
    };
    files.identity = [](const std::string& path) {
        return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
    };
    files.exists = [](const std::string& path) {
        return QFileInfo(QString::fromStdString(path)).isFile();
    };
    files.hosts = hostsFileText();
    files.sha256 = sha256Hex;
    auto read = ReadSite(std::string_view(text.constData(), std::size_t(text.size())),
                         fileName.toStdString(), files);
    if (auto* site = std::get_if<Site>(&read)) {
        std::vector<SiteFault> faults = doorsOnOneDevice(*site);
        for (SiteFault& fault : unusableCredentials(*site, passphrases))
            faults.push_back(std::move(fault));
        if (auto fault = recordLocationFault(*site))
            faults.push_back(std::move(*fault));
        if (faults.empty())
            return std::move(*site);
        SortSiteFaults(faults, site->sources);
        return faults;
    }
    return std::get<std::vector<SiteFault>>(std::move(read));
}

void useSiteServerCredentials(const Site& site)
{
    for (const SiteDoor& door : site.doors) {
        if (door.credentials.empty())
            continue;
        const ServerCredentials& c = door.credentials;
        setTlsCredentialsForPort(QString::fromStdString(door.resolvedPort),
                                 TlsCredentials{c.ca, c.pin, c.cert, c.key});
    }
}

} // namespace vantrel
