#pragma once
// --site FILE (or VANTREL_SITE): a site file read and checked whole before anything is
// sent, and the names a command is given (door names, "@group", "@all" and plain ports)
// turned into the ports to open, each with its door.

#include "core/site.h"
#include "link/key_passphrase.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vantrel::cli {

class SubcommandParser;

class SiteOption
{
public:
    SiteOption();
    void addTo(QCommandLineParser& parser);
    // --exclude NAME, for the commands that take door names.
    void addExcludeTo(QCommandLineParser& parser);

    // The site file named by --site, else the one set here (a saved plan's), else by
    // VANTREL_SITE; nothing when none is.
    QString fileName(const QCommandLineParser& parser) const;
    void setFileWithoutOption(const QString& fileName) { fileWithoutOption_ = fileName; }
    // Whether a command works without a site file.
    enum class Need { Optional, Required };
    // Reads and checks the site named, if any. Nothing when it is read (or none is named
    // and none is needed); else the exit code (2) after every fault, the reason the file
    // cannot be read, or the usage error of a needed site not named, on stderr.
    std::optional<int> load(const SubcommandParser& sub, Need need = Need::Optional);
    // What no name at all stands for under a site.
    enum class NoName { NoPort, EveryDoor };
    // load(), then resolve() on `names`, a usage error for an unknown one.
    std::optional<int> loadPorts(const SubcommandParser& sub, QStringList names,
                                 NoName noName = NoName::NoPort, Need need = Need::Optional);
    const Site* site() const { return site_.get(); }

    // The ports `names` stand for, in the order named; the usage error when a name is no
    // door or group of the site (with the nearest door). Without a site, the names are
    // ports as they are.
    std::optional<QString> resolve(const QStringList& names,
                                   const QStringList& excluded = QStringList());
    const QStringList& ports() const { return ports_; }
    // "lobby-east (rfc2217://10.0.4.17:7004)" for a door, the port alone otherwise.
    const QStringList& labels() const { return labels_; }
    // The door of each port, nullptr for a plain port.
    const std::vector<const SiteDoor*>& doors() const { return doors_; }

private:
    QCommandLineOption option_;
    QCommandLineOption excludeOption_;
    bool excludeAdded_ = false;
    QString fileWithoutOption_;
    std::shared_ptr<Site> site_;
    QStringList ports_;
    QStringList labels_;
    std::vector<const SiteDoor*> doors_;
};

// Reads a site file with the files it names (its servers' encrypted keys opened with
// `passphrases`, when given); every fault as "FILE:LINE:COLUMN: what".
std::variant<Site, QStringList> readSiteFile(const QString& fileName,
                                             const KeyPassphraseSource* passphrases);

// "lobby-east (rfc2217://10.0.4.17:7004)"
QString doorLabel(const SiteDoor& door);

} // namespace vantrel::cli
