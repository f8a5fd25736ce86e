#pragma once
// --site FILE (or VANTREL_SITE): a site file read and checked whole before anything is
// sent, and the names a command is given (door names, "@group", "@all" and plain ports)
// turned into the ports to open, each with its door.

#include "core/site.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vantrel::cli {

class SiteOption
{
public:
    SiteOption();
    void addTo(QCommandLineParser& parser);

    // The site file named by --site or VANTREL_SITE, or nothing when neither is given.
    QString fileName(const QCommandLineParser& parser) const;
    // Reads and checks the site named, if any. False after printing every fault (or the
    // reason the file cannot be read) to stderr: the command then exits 2.
    bool load(const QCommandLineParser& parser);
    const Site* site() const { return site_.get(); }

    // The ports `names` stand for, in the order named; the usage error when a name is no
    // door or group of the site (with the nearest door). Without a site, the names are
    // ports as they are.
    std::optional<QString> resolve(const QStringList& names);
    const QStringList& ports() const { return ports_; }
    // "lobby-east (rfc2217://10.0.4.17:7004)" for a door, the port alone otherwise.
    const QStringList& labels() const { return labels_; }
    // The door of each port, nullptr for a plain port.
    const std::vector<const SiteDoor*>& doors() const { return doors_; }

private:
    QCommandLineOption option_;
    std::shared_ptr<Site> site_;
    QStringList ports_;
    QStringList labels_;
    std::vector<const SiteDoor*> doors_;
};

// Reads a site file with the files it names; every fault as "FILE:LINE:COLUMN: what".
std::variant<Site, QStringList> readSiteFile(const QString& fileName);

// "lobby-east (rfc2217://10.0.4.17:7004)"
QString doorLabel(const SiteDoor& door);

} // namespace vantrel::cli
