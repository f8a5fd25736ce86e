/*
 * Loads a site file and turns the names given to a command into three parallel lists: ports,
 * labels and doors. loadPorts() is the whole path: load() finds, reads and keeps the site,
 * exclusions are checked against whether there is one, and resolve() fills the lists. Failures
 * leave load() and loadPorts() as an exit code already explained on stderr, while resolve()
 * returns its message for the caller to print. The options must be added before the parser runs,
 * and the lists are meaningful only after resolve() has succeeded.
 */
#include "cli/options/site_option.h"

#include "cli/options/subcommand_parser.h"
#include "cli/output/exit_codes.h"
#include "cli/output/lines.h"
#include "core/failed_applies.h"
#include "link/record_file.h"
#include "link/site_file_reader.h"
#include "texts/record_texts.h"
#include "texts/site_texts.h"
#include "texts/terminal_escaping.h"

#include <QFileInfo>

#include <algorithm>

namespace vantrel::cli {

namespace {

// The doors whose latest apply failed or was interrupted; a record not there yet has none.
std::variant<std::vector<std::string>, QString> failedApplies(const Site& site)
{
    const QString record = q(site.record);
    if (!QFileInfo::exists(record))
        return std::vector<std::string>{};
    QFile file;
    const RecordOpen open = openRecordForReading(file, record);
    if (!open.ok())
        return texts::recordOpenRefusal(open);
    FailedApplies failed;
    QString why;
    // Each line goes to `failed` as it is read, and the doors are asked for only after the last
    // one. A read that breaks off returns its reason, not the doors gathered so far.
    if (!readRecordLines(
            file, [&failed](std::string_view line) { failed.addLine(line); }, [] {}, &why))
        return why;
    return failed.doors();
}

} // namespace

std::variant<Site, QStringList> readSiteFile(const QString& fileName,
                                             const KeyPassphraseSource* passphrases)
{
    auto read = readSiteFromDisk(fileName, passphrases);
    if (auto* site = std::get_if<Site>(&read))
        return std::move(*site);
    return texts::siteFileRefusal(fileName, read);
}

// Escaped as a whole, because the name and the port come from the site file and the label is meant
// for a terminal.
QString doorLabel(const SiteDoor& door)
{
    return texts::escapedForTerminal(q(door.name) + QStringLiteral(" (") + q(door.resolvedPort) +
                                     QLatin1Char(')'));
}

SiteOption::SiteOption()
    : option_(QStringLiteral("site"),
              QStringLiteral(
                  "The site file (TOML): its door names, patterns of them ('lobby-*'), @GROUP, "
                  "@all and @failed are taken where ports are, and any of them after '!' is left "
                  "out (default: the file named by VANTREL_SITE)."),
              QStringLiteral("FILE")),
      excludeOption_(
          QStringLiteral("exclude"),
          QStringLiteral("Leave out a door of the site, the doors of @GROUP, of @failed or "
                         "of a pattern (lobby-*), as !NAME among the names does; may "
                         "be given more than once."),
          QStringLiteral("NAME"))
{
}

void SiteOption::addTo(QCommandLineParser& parser)
{
    parser.addOption(option_);
}

// Remembers that the option was declared, since loadPorts() also serves commands without --exclude
// and may ask the parser only for options it knows.
void SiteOption::addExcludeTo(QCommandLineParser& parser)
{
    parser.addOption(excludeOption_);
    excludeAdded_ = true;
}

// isSet() decides, not the value: `--site ""` gives an empty name, which load() takes as no site
// even when VANTREL_SITE is set.
QString SiteOption::fileName(const QCommandLineParser& parser) const
{
    if (parser.isSet(option_))
        return parser.value(option_);
    if (!fileWithoutOption_.isEmpty())
        return fileWithoutOption_;
    return qEnvironmentVariable("VANTREL_SITE");
}

std::optional<int> SiteOption::load(const SubcommandParser& sub, Need need)
{
    const QString name = fileName(sub.parser());
    if (name.isEmpty()) {
        if (need == Need::Required)
            return sub.usageError(QStringLiteral("--site FILE is needed (or VANTREL_SITE)"));
        return std::nullopt;
    }
    auto read = readSiteFile(name, sub.keyPassphrases());
    // Every fault is printed, not just the first, so that the file can be corrected in one go.
    if (auto* faults = std::get_if<QStringList>(&read)) {
        for (const QString& line : *faults)
            printLine(stderr, line);
        printLine(stderr, QStringLiteral("nothing was sent"));
        return kExitUsage;
    }
    // Set only once the file was read without fault; a refused file leaves `site_` as it was.
    site_ = std::make_shared<Site>(std::get<Site>(std::move(read)));
    // A door behind a server with security settings reaches it with them.
    useSiteServerCredentials(*site_);
    return std::nullopt;
}

std::optional<int> SiteOption::loadPorts(const SubcommandParser& sub, QStringList names,
                                         NoName noName, Need need)
{
    if (const auto exitCode = load(sub, need))
        return exitCode;
    const QStringList excluded =
        excludeAdded_ ? sub.parser().values(excludeOption_) : QStringList();
    const auto isExclusion = [](const QString& n) { return n.startsWith(QLatin1Char('!')); };
    // Refused here because resolve() without a site would take "!NAME" for a port's name and
    // ignore `excluded`.
    if (!site_ && (!excluded.isEmpty() || std::any_of(names.begin(), names.end(), isExclusion)))
        return sub.usageError(texts::exclusionWithoutSite());
    // Given exclusions only, a command whose doors default to every door starts from them all.
    const bool onlyExclusions = std::all_of(names.begin(), names.end(), isExclusion);
    // all_of() is true for an empty list, so no names at all also become "@all". "!lobby-east"
    // alone becomes "!lobby-east", "@all": every door but that one.
    if (site_ && onlyExclusions && noName == NoName::EveryDoor)
        names << QStringLiteral("@all");
    if (const auto unknown = resolve(names, excluded))
        return sub.usageError(*unknown);
    return std::nullopt;
}

// Clears the lists first, so a refusal leaves them empty and not holding an earlier call's ports.
// Index i means the same port in all three.
std::optional<QString> SiteOption::resolve(const QStringList& names, const QStringList& excluded)
{
    ports_.clear();
    labels_.clear();
    doors_.clear();
    if (!site_) {
        ports_ = names;
        labels_ = names;
        doors_.assign(std::size_t(names.size()), nullptr);
        return std::nullopt;
    }
    TargetChoice choice;
    for (const QString& name : names)
        choice.names.push_back(name.toStdString());
    for (const QString& name : excluded)
        choice.excluded.push_back(name.toStdString());
    // The record is read only when the choice depends on failed doors, so a record that cannot be
    // read does not stop a command that names its doors otherwise.
    if (ChoosesFailedDoors(choice)) {
        auto failed = failedApplies(*site_);
        if (const auto* why = std::get_if<QString>(&failed))
            return texts::recordUnreadable(q(site_->record), *why);
        choice.failed = std::get<std::vector<std::string>>(std::move(failed));
    }
    const auto resolved = ResolveTargets(*site_, choice);
    if (const auto* fault = std::get_if<TargetFault>(&resolved))
        return texts::targetFault(*fault);
    // A target without a door is a plain port: it is its own label, and its null door keeps the
    // lists in step.
    for (const SiteTarget& target : std::get<std::vector<SiteTarget>>(resolved)) {
        ports_ << q(target.port);
        labels_ << (target.door ? doorLabel(*target.door) : q(target.port));
        doors_.push_back(target.door);
    }
    return std::nullopt;
}

} // namespace vantrel::cli
