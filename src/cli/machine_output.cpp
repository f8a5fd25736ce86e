/*
 * Turns the outcome of the work on one port into JSON: one line on stdout with --json, one line
 * appended to a file with --report. The options are registered first; once the command line is
 * parsed, start() notes which were given and opens the report, and add() then takes each port's
 * result. The two outputs are built separately, since the report line also carries the time, the
 * command and the port's identity.
 */
#include "cli/machine_output.h"

#include "cli/cli_common.h"
#include "core/codepage.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace vantrel::cli {

// The kJsonVersion member is erased before hashing, so settings that differ only there share a
// digest. ordered_json keeps its members in the order they were added, so a change of order in
// ToJson alters the digest of unchanged settings.
std::string settingsDigest(const ReaderSettings& settings)
{
    nlohmann::ordered_json object = ToJson(settings);
    object.erase(std::string(kJsonVersion));
    // The replace handler puts U+FFFD where a string is not valid UTF-8; the default handler would
    // throw.
    const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QCryptographicHash::hash(QByteArray(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The version is held as bytes of the ANSI code page and goes through UTF-16 to become the UTF-8
// that JSON strings need.
std::string versionText(const ReaderSettings& settings)
{
    return QString::fromStdU16String(fromAnsi(settings.version)).toStdString();
}

// A fact that is not set leaves its key out instead of writing null, so whoever reads the line
// must test for the key.
nlohmann::ordered_json portJson(const QString& port, const PortResult& result)
{
    const PortFacts& f = result.facts;
    nlohmann::ordered_json o;
    o["port"] = port.toStdString();
    o["ok"] = result.ok;
    o["result"] = result.text.toStdString();
    // One key serves both versions: the one after the work wins, the one before is the fallback.
    if (f.versionAfter)
        o["version"] = *f.versionAfter;
    else if (f.versionBefore)
        o["version"] = *f.versionBefore;
    if (f.settingsSha256)
        o["settings_sha256"] = *f.settingsSha256;
    if (f.differences)
        o["differences"] = *f.differences;
    if (f.block)
        o["block"] = *f.block;
    if (f.blocks)
        o["blocks"] = *f.blocks;
    if (f.settings)
        o["settings"] = *f.settings;
    // A negative duration means there is none to give; 0 is a real value and is written.
    if (f.durationMs >= 0)
        o["duration_ms"] = f.durationMs;
    return o;
}

// Unlike portJson(), this keeps the versions before and after under separate keys, and leaves out
// the settings themselves, of which only the digest is written.
nlohmann::ordered_json reportJson(const QString& command, const QString& port, const PortResult& result,
                                  const PortIdentity& identity)
{
    const PortFacts& f = result.facts;
    nlohmann::ordered_json o;
    o["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    o["command"] = command.toStdString();
    o["port"] = port.toStdString();
    if (!identity.byId.isEmpty())
        o["by_id"] = identity.byId.toStdString();
    if (!identity.usbSerial.isEmpty())
        o["usb_serial"] = identity.usbSerial.toStdString();
    o["ok"] = result.ok;
    o["result"] = result.text.toStdString();
    if (f.versionBefore)
        o["version_before"] = *f.versionBefore;
    if (f.versionAfter)
        o["version_after"] = *f.versionAfter;
    if (f.settingsSha256)
        o["settings_sha256"] = *f.settingsSha256;
    if (f.differences)
        o["differences"] = *f.differences;
    if (f.block)
        o["block"] = *f.block;
    if (f.blocks)
        o["blocks"] = *f.blocks;
    if (f.durationMs >= 0)
        o["duration_ms"] = f.durationMs;
    return o;
}

MachineOutput::MachineOutput(const QString& command)
    : command_(command),
      jsonOption_(QStringLiteral("json"),
                  QStringLiteral("Print one JSON object per port per line on stdout (JSON Lines); "
                                 "lines for people then go to stderr.")),
      reportOption_(QStringLiteral("report"),
                    QStringLiteral("Append one JSON line per reader to FILE, written to the disk as "
                                   "each reader is done. The file is never truncated."),
                    QStringLiteral("FILE"))
{
}

void MachineOutput::addOptions(QCommandLineParser& parser)
{
    parser.addOption(jsonOption_);
    parser.addOption(reportOption_);
}

// Needs a parser that has already parsed. A returned text is the reason to refuse the command;
// nullopt also covers the case of no report asked for.
std::optional<QString> MachineOutput::start(const QCommandLineParser& parser)
{
    json_ = parser.isSet(jsonOption_);
    if (!parser.isSet(reportOption_))
        return std::nullopt;
    const QString name = parser.value(reportOption_);
    // "--report=" counts as set but has an empty value.
    if (name.isEmpty())
        return QStringLiteral("--report needs a file name");
    QString why;
    if (!report_.open(name, &why))
        return name + QStringLiteral(": cannot open the report for appending: ") + why;
    return std::nullopt;
}

void MachineOutput::add(const QString& port, const PortResult& result, const PortIdentity* identity)
{
    if (json_) {
        const std::string line =
            portJson(port, result).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        printLine(stdout, QString::fromStdString(line));
    }
    if (report_.isOpen()) {
        // Without an identity from the caller, the port is looked up here, at the time its line is
        // written.
        const PortIdentity known = identity ? *identity : identifyPort(port);
        if (!report_.append(reportJson(command_, port, result, known))) {
            // Only the first failed append is told on stderr; reportOk_ then stays false, while
            // later ports are still tried.
            if (reportOk_)
                printLine(stderr, report_.fileName() + QStringLiteral(": cannot write the report: ") +
                                      report_.errorString());
            reportOk_ = false;
        }
    }
}

} // namespace vantrel::cli
