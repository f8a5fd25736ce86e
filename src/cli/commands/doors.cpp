// vantrel-cli doors: the site's doors with their groups and ports, as the other commands
// resolve them; --names gives only the names the other commands take (for completion).
#include "cli/commands/commands.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/lines.h"
#include "texts/terminal_escaping.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vantrel::cli {

int runDoors(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("doors"),
        QStringLiteral("Lists the doors of the site file with their groups and ports (a device "
                       "server's name replaced by its host), in the file's order."),
        kDoorsExitCodesHelp);
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("One JSON object per door per line: \"door\", \"group\", \"port\", "
                       "\"port_as_written\", \"server\"."));
    const QCommandLineOption names(
        QStringLiteral("names"),
        QStringLiteral("Only the names the other commands take, one per line: the "
                       "doors, then @GROUP for each group, then @all."));
    p.addOptions({json, names});
    SiteOption siteOption;
    siteOption.addTo(p);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    // Checked before the site file is loaded, so wrong usage is reported whatever state that file
    // is in.
    if (!p.positionalArguments().isEmpty())
        return sub.usageError(
            QStringLiteral("doors takes no arguments ('%1')").arg(p.positionalArguments().front()));
    if (p.isSet(json) && p.isSet(names))
        return sub.usageError(QStringLiteral("--json or --names, not both"));
    // With the site required, a return here covers the case of none, and the dereference below can
    // do without a test.
    if (const auto failed = siteOption.load(sub, SiteOption::Need::Required))
        return *failed;
    const Site& site = *siteOption.site();
    // What the site file holds is printed as text, never as the terminal's commands.
    const auto q = [](const std::string& text) {
        // Each name, port and JSON line taken from the site goes through this before printing; new
        // output of site data should too.
        return texts::escapedForTerminal(QString::fromStdString(text));
    };

    if (p.isSet(names)) {
        for (const std::string& name : SiteCompletionNames(site))
            printLine(stdout, q(name));
        return exitAfterOutput(kExitSuccess);
    }
    if (p.isSet(json)) {
        for (const SiteDoor& door : site.doors) {
            // The ordered type keeps the members in the order they are set, which is the order the
            // help text lists them in.
            nlohmann::ordered_json o;
            o["door"] = door.name;
            o["group"] = door.group;
            o["port"] = door.resolvedPort;
            o["port_as_written"] = door.port;
            // A door without a server gets null, so a script need not treat an empty string as a
            // special case.
            o["server"] = door.server.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(door.server);
            // Indent -1 keeps the object on one line. Bytes that are not valid UTF-8 are replaced;
            // the library's default would throw on them and end the listing.
            printLine(stdout,
                      q(o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
        }
        return exitAfterOutput(kExitSuccess);
    }
    // The starting widths are the lengths of the headings DOOR and GROUP, so short names, or a
    // site without doors, still leave room for them.
    qsizetype doorWidth = 4;
    qsizetype groupWidth = 5;
    for (const SiteDoor& door : site.doors) {
        // Measured on the escaped text, since that is what is printed and escaping can lengthen a
        // name.
        doorWidth = std::max(doorWidth, q(door.name).size());
        groupWidth = std::max(groupWidth, q(door.group).size());
    }
    // Two spaces part the columns: if the longest door name has 10 characters, GROUP starts after
    // 12. The rows below must use the same widths.
    printLine(stdout, QStringLiteral("DOOR").leftJustified(doorWidth + 2) +
                          QStringLiteral("GROUP").leftJustified(groupWidth + 2) +
                          QStringLiteral("PORT"));
    for (const SiteDoor& door : site.doors)
        printLine(stdout, q(door.name).leftJustified(doorWidth + 2) +
                              q(door.group).leftJustified(groupWidth + 2) + q(door.resolvedPort));
    return exitAfterOutput(kExitSuccess);
}

} // namespace vantrel::cli
