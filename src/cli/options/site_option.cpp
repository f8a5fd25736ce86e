#include "cli/options/site_option.h"

#include "cli/options/subcommand_parser.h"
#include "cli/output/exit_codes.h"
#include "cli/output/lines.h"
#include "link/site_file_reader.h"
#include "texts/site_texts.h"
#include "texts/terminal_escaping.h"

namespace vantrel::cli {

std::variant<Site, QStringList> readSiteFile(const QString& fileName,
                                             const KeyPassphraseSource* passphrases)
{
    auto read = readSiteFromDisk(fileName, passphrases);
    if (auto* site = std::get_if<Site>(&read))
        return std::move(*site);
    return texts::siteFileRefusal(fileName, read);
}

QString doorLabel(const SiteDoor& door)
{
    return texts::escapedForTerminal(q(door.name) + QStringLiteral(" (") + q(door.resolvedPort) +
                                     QLatin1Char(')'));
}

SiteOption::SiteOption()
    : option_(QStringLiteral("site"),
              QStringLiteral(
                  "The site file (TOML): its door names, @GROUP and @all are taken where ports are "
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
    if (parser.isSet(option_))
        return parser.value(option_);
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
    if (auto* faults = std::get_if<QStringList>(&read)) {
        for (const QString& line : *faults)
            printLine(stderr, line);
        printLine(stderr, QStringLiteral("nothing was sent"));
        return kExitUsage;
    }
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
    if (site_ && names.isEmpty() && noName == NoName::EveryDoor)
        names << QStringLiteral("@all");
    if (const auto unknown = resolve(names))
        return sub.usageError(*unknown);
    return std::nullopt;
}

std::optional<QString> SiteOption::resolve(const QStringList& names)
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
    std::vector<std::string> given;
    for (const QString& name : names)
        given.push_back(name.toStdString());
    const auto resolved = ResolveTargets(*site_, given);
    if (const auto* fault = std::get_if<TargetFault>(&resolved))
        return texts::targetFault(*fault);
    for (const SiteTarget& target : std::get<std::vector<SiteTarget>>(resolved)) {
        ports_ << q(target.port);
        labels_ << (target.door ? doorLabel(*target.door) : q(target.port));
        doors_.push_back(target.door);
    }
    return std::nullopt;
}

} // namespace vantrel::cli
