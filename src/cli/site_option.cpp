/*
 * Finds and loads the site file, then turns the target names of a command into ports, labels and
 * doors. load() comes first and resolve() after it; without a site, resolve() takes the names as
 * ports just as they are. Faults in the file are worded by siteFaultText() and printed with file,
 * line and column, and a site whose doors share a device on this machine is refused as well.
 */
#include "cli/site_option.h"

#include "cli/cli_common.h"
#include "cli/reader_setup.h"
#include "core/rom_file.h"
#include "link/site_file_reader.h"

#include <QFileInfo>
#include <QHash>


namespace vantrel::cli {

namespace {

QString q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString quoted(const std::string& utf8)
{
    return QLatin1Char('"') + q(utf8) + QLatin1Char('"');
}

// An empty name stands for the top level of the file, which has no table name to quote.
QString inTable(const SiteFault& f)
{
    return f.name.empty() ? QStringLiteral("at the top of the file") : QStringLiteral("in ") + quoted(f.name);
}

// Gives an empty string when there is no near name, so callers can append it without a test. For
// lobby it gives (did you mean "lobby"?) with a space in front.
QString nearestText(const std::string& nearest)
{
    return nearest.empty() ? QString() : QStringLiteral(" (did you mean %1?)").arg(quoted(nearest));
}

} // namespace

QString siteFaultText(const SiteFault& f)
{
    using K = SiteFault::Kind;
    // A kind without a case here leaves the switch and yields an empty text, so a new kind needs
    // its own wording.
    switch (f.kind) {
    case K::Syntax:
        return QStringLiteral("not TOML: ") + q(f.detail);
    case K::UnknownMember:
        // The form of arg() that takes several strings fills all the places in one pass, so a name
        // from the file that holds %2 is shown as written and not filled in again.
        return QStringLiteral("unknown member %1 %2%3").arg(quoted(f.member), inTable(f), nearestText(f.nearest));
    case K::MissingMember:
        return QStringLiteral("%1 needs the member %2")
            .arg(f.name.empty() ? QStringLiteral("the site") : quoted(f.name), quoted(f.member));
    case K::WrongType:
        return QStringLiteral("%1 %2 must be a %3").arg(quoted(f.member), inTable(f), q(f.expected));
    case K::BadName:
        return QStringLiteral("%1: a name in [%2] holds letters, digits, - and _ only")
            .arg(quoted(f.name), q(f.member));
    case K::UnknownGroup:
        return QStringLiteral("door %1 names the group %2, which the site does not have%3")
            .arg(quoted(f.name), quoted(f.other), nearestText(f.nearest));
    case K::UnknownServer:
        return QStringLiteral("door %1 names the server %2, which [servers] does not have%3")
            .arg(quoted(f.name), quoted(f.other), nearestText(f.nearest));
    case K::PortTakenTwice:
        // other is the door met first and name the later one, the way load() fills this fault.
        return QStringLiteral("doors %1 and %2 are on one port (%3)")
            .arg(quoted(f.other), quoted(f.name), q(f.detail));
    case K::BadPort:
        return QStringLiteral("door %1: %2 is no port; give a serial port's path or SCHEME://SERVER:PORT")
            .arg(quoted(f.name), quoted(f.detail));
    case K::FileUnreadable:
        return QStringLiteral("%1: cannot read the file named by %2").arg(q(f.path), quoted(f.member));
    case K::SettingsRefused:
        return q(f.path) + QStringLiteral(": ") + q(f.detail);
    case K::SettingsControl: {
        // The message spells the escape out for people, so substr(1) leaves what follows the
        // backslash: for \r that is r. An empty escape would make substr(1) throw.
        const std::string_view escape = ControlByteEscape(f.control);
        return QStringLiteral("%1: %2 holds a control character (%3) that no reader command may carry; write %4 "
                              "as the characters backslash and %5")
            .arg(q(f.path), q(SettingName(f.key)), q(std::string(ControlByteName(f.control))),
                 q(std::string(escape)), q(std::string(escape.substr(1))));
    }
    case K::SettingsEmpty:
        return q(f.path) + QStringLiteral(": the settings file gives no setting");
    case K::RomRefused:
        return q(f.path) + QStringLiteral(": ") + romRefusalText(RomProblem(f.romProblem));
    case K::BadPin:
        return QStringLiteral("server %1: \"pin\" is written sha256: and 64 hexadecimal digits").arg(quoted(f.name));
    case K::CredentialsHalf:
        return QStringLiteral("server %1 gives %2 without %3: a client certificate and its key go together")
            .arg(quoted(f.name), quoted(f.member), quoted(f.other));
    }
    return {};
}

// Gives the site or the lines to print: one line without a place when the file cannot be read,
// otherwise one for each fault, so that they can all be mended in one go.
std::variant<Site, QStringList> readSiteFile(const QString& fileName)
{
    auto read = readSiteFromDisk(fileName);
    if (auto* site = std::get_if<Site>(&read))
        return std::move(*site);
    if (const auto* unreadable = std::get_if<SiteFileUnreadable>(&read))
        return QStringList{fileName + QStringLiteral(": cannot read the site file: ") + unreadable->reason};
    QStringList lines;
    for (const SiteFault& f : std::get<std::vector<SiteFault>>(read))
        lines << QStringLiteral("%1:%2:%3: ").arg(fileName).arg(f.where.line).arg(f.where.column) + siteFaultText(f);
    return lines;
}

// For a door named lobby on /dev/ttyUSB0 this gives lobby (/dev/ttyUSB0).
QString doorLabel(const SiteDoor& door)
{
    return q(door.name) + QStringLiteral(" (") + q(door.resolvedPort) + QLatin1Char(')');
}

SiteOption::SiteOption()
    : option_(QStringLiteral("site"),
              QStringLiteral("The site file (TOML): its door names, @GROUP and @all are taken where ports are "
                             "(default: the file named by VANTREL_SITE)."),
              QStringLiteral("FILE"))
{
}

void SiteOption::addTo(QCommandLineParser& parser)
{
    parser.addOption(option_);
}

QString SiteOption::fileName(const QCommandLineParser& parser) const
{
    // An option that was given wins even when its value is empty, so an empty value turns off the
    // site named in the environment.
    if (parser.isSet(option_))
        return parser.value(option_);
    return qEnvironmentVariable("VANTREL_SITE");
}

// Having no file name is a success without a site. When this returns false, the reasons have
// already been printed to stderr.
bool SiteOption::load(const QCommandLineParser& parser)
{
    const QString name = fileName(parser);
    if (name.isEmpty())
        return true;
    auto read = readSiteFile(name);
    if (auto* faults = std::get_if<QStringList>(&read)) {
        for (const QString& line : *faults)
            printLine(stderr, line);
        printLine(stderr, QStringLiteral("nothing was sent"));
        return false;
    }
    site_ = std::make_shared<Site>(std::get<Site>(std::move(read)));
    // Two paths of one device (a link in /dev/serial/by-id and its /dev/ttyUSB0) are one
    // port: only the disk can tell, so it is checked here, with the later door's place.
    QHash<QString, const SiteDoor*> devices;
    bool twice = false;
    for (const SiteDoor& door : site_->doors) {
        const QFileInfo info(QString::fromStdString(door.resolvedPort));
        // A network port has no device file, and a path that is absent right now leads to nothing
        // that could be compared; both are passed over.
        if (door.resolvedPort.find("://") != std::string::npos || !info.exists())
            continue;
        const QString device = info.canonicalFilePath();
        // value() gives a null pointer for a device not met before. Only the first door of a
        // device is kept, so a third door on it is again reported against the first. The pointers
        // lead into site_->doors, which must not change while the map is in use.
        if (const SiteDoor* first = devices.value(device)) {
            SiteFault fault;
            fault.kind = SiteFault::Kind::PortTakenTwice;
            fault.name = door.name;
            fault.other = first->name;
            fault.detail = device.toStdString();
            printLine(stderr, QStringLiteral("%1:%2:%3: ").arg(name).arg(door.where.line).arg(door.where.column) +
                                  siteFaultText(fault));
            twice = true;
            continue;
        }
        devices.insert(device, &door);
    }
    if (twice) {
        printLine(stderr, QStringLiteral("nothing was sent"));
        // Dropped only after every clash has been printed; a site left here would still be used by
        // resolve() after a failed load.
        site_.reset();
        return false;
    }
    return true;
}

// Gives the message that refuses the names, or nothing on success. Entry i of ports_, labels_ and
// doors_ describes the same target, and a refusal leaves all three empty, since they are cleared
// first and filled last.
std::optional<QString> SiteOption::resolve(const QStringList& names)
{
    ports_.clear();
    labels_.clear();
    doors_.clear();
    if (!site_) {
        ports_ = names;
        labels_ = names;
        // Null doors keep this list as long as the other two, so that one index still fits all
        // three.
        doors_.assign(std::size_t(names.size()), nullptr);
        return std::nullopt;
    }
    std::vector<std::string> given;
    for (const QString& name : names)
        given.push_back(name.toStdString());
    const auto resolved = ResolveTargets(*site_, given);
    if (const auto* fault = std::get_if<TargetFault>(&resolved)) {
        const QString nearest = fault->nearest.empty() ? QString()
                                                       : QStringLiteral("; did you mean '%1'?").arg(q(fault->nearest));
        switch (fault->kind) {
        case TargetFault::Kind::UnknownGroup:
            // mid(1) drops the @ that the name of a group carries: @north is shown as north.
            return QStringLiteral("the site has no group '%1'%2 ('vantrel-cli doors' lists them)")
                .arg(q(fault->name).mid(1), nearest);
        case TargetFault::Kind::EmptyGroup:
            return QStringLiteral("the group '%1' has no door").arg(q(fault->name).mid(1));
        case TargetFault::Kind::UnknownDoor:
            return QStringLiteral("the site has no door '%1'%2 ('vantrel-cli doors' lists them)")
                .arg(q(fault->name), nearest);
        }
    }
    for (const SiteTarget& target : std::get<std::vector<SiteTarget>>(resolved)) {
        ports_ << q(target.port);
        // A target that was given as a plain port has no door, and its port serves as the label.
        labels_ << (target.door ? doorLabel(*target.door) : q(target.port));
        doors_.push_back(target.door);
    }
    return std::nullopt;
}

} // namespace vantrel::cli
