// vantrel-cli ports: the serial ports the system knows, with what it knows of each.
#include "cli/commands/commands.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/lines.h"
#include "link/port_search.h"

#include <QSerialPortInfo>

#include <nlohmann/json.hpp>

namespace vantrel::cli {

namespace {

// What the system says of a serial port, for the port list.
struct ListedPort
{
    // Holds the name exactly as the port search gave it, and the other fields stay empty when the
    // system has nothing to say.
    QString name;
    QString description;
    QString maker;
    // Four lower-case hexadecimal digits on each side, or empty unless both identifiers are known.
    QString usb; // "vvvv:pppp"
    QString serialNumber;
};

// Gives an entry for every name: when no port of the system matches, only the name is filled in,
// so the port still appears in the list. The system is asked afresh on each call, so a port
// unplugged since the search simply comes back bare.
ListedPort factsOf(const QString& name)
{
    ListedPort facts;
    facts.name = name;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // A name may be the short form or the full location, such as ttyUSB0 or /dev/ttyUSB0, and
        // either one matches.
        if (info.portName() != name && info.systemLocation() != name)
            continue;
        facts.description = info.description();
        facts.maker = info.manufacturer();
        // Zero padding keeps the width fixed: vendor 0x403 with product 0x6001 becomes
        // "0403:6001".
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            facts.usb = QStringLiteral("%1:%2")
                            .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                            .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        facts.serialNumber = info.serialNumber();
        break;
    }
    return facts;
}

} // namespace

// Collects the names first, then the facts for each, and only then prints, so both output forms
// show the same entries in the same order.
int runPorts(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("ports"),
        QStringLiteral("Lists the serial ports the system knows (on Windows the list "
                       "the window shows), with their description, maker, USB "
                       "vendor:product and serial number. No port is opened. Readers "
                       "behind a device server (tcp://HOST:PORT, rfc2217://HOST:PORT, "
                       "and tls://HOST:PORT, rfc2217+tls://HOST:PORT inside TLS), "
                       "which every other command takes too, are not listed."),
        kPortsExitCodesHelp);
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON array."));
    p.addOption(json);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (!p.positionalArguments().isEmpty())
        return sub.usageError(QStringLiteral("unexpected argument ") +
                              p.positionalArguments().front());

    QStringList names;
    QString searchError;
    try {
        names = listSerialPorts();
    } catch (const PortSearchError& error) {
        // A search that breaks off still hands over the ports it had found; they are listed as
        // usual and the error is kept for the end.
        names = error.portsBefore;
        searchError = QString::fromStdString(error.what());
    }

    std::vector<ListedPort> ports;
    for (const QString& name : names)
        ports.push_back(factsOf(name));

    if (p.isSet(json)) {
        // The ordered variant keeps the keys in the order written below; the plain json type would
        // sort them by name. With no ports the output is an empty array.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ListedPort& f : ports) {
            // Unknown facts are written as empty strings, so a script finds the same five keys in
            // each object.
            list.push_back({{"name", f.name.toStdString()},
                            {"description", f.description.toStdString()},
                            {"manufacturer", f.maker.toStdString()},
                            {"usb", f.usb.toStdString()},
                            {"serial_number", f.serialNumber.toStdString()}});
        }
        printLine(stdout, QString::fromStdString(list.dump()));
    } else {
        for (const ListedPort& f : ports) {
            // Pads short names to 14 characters and never cuts: a longer name pushes the rest of
            // its line to the right.
            QStringList parts{f.name.leftJustified(14)};
            // The description keeps its place with a dash, while the later parts carry their own
            // labels and can be left out when empty.
            parts << (f.description.isEmpty() ? QStringLiteral("-") : f.description);
            if (!f.maker.isEmpty())
                parts << QStringLiteral("maker: ") + f.maker;
            if (!f.usb.isEmpty())
                parts << QStringLiteral("USB ") + f.usb;
            if (!f.serialNumber.isEmpty())
                parts << QStringLiteral("serial ") + f.serialNumber;
            printLine(stdout, parts.join(QStringLiteral("  ")));
        }
    }
    // Comes after the list and on stderr, so stdout holds a complete table or JSON array even when
    // the exit code reports a failed search.
    if (!searchError.isEmpty()) {
        printLine(stderr, QStringLiteral("port search: ") + searchError);
        return kExitPortFailed;
    }
    return exitAfterOutput(kExitSuccess);
}

} // namespace vantrel::cli
