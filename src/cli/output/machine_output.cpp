#include "cli/output/machine_output.h"

#include "cli/output/lines.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "texts/settings_texts.h"

#include <QDateTime>

namespace vantrel::cli {

nlohmann::ordered_json differencesJson(const std::vector<SettingDifference>& differences)
{
    auto list = nlohmann::ordered_json::array();
    for (const SettingDifference& d : differences) {
        nlohmann::ordered_json o;
        o["key"] = d.key;
        o["setting"] = texts::settingName(d.key);
        o["held"] = d.heldJson;
        o["wanted"] = d.wantedJson;
        if (d.hasCardLines) {
            o["held_card_line"] = d.heldCardLineRaw;
            o["wanted_card_line"] = d.wantedCardLineRaw;
        }
        // Only under a site, and only where the wanted value is the door's own.
        if (d.doorsOwn)
            o["door_setting"] = true;
        list.push_back(std::move(o));
    }
    return list;
}

namespace {

enum class LineKind { Port, Report };

// A port's JSON line and a report's line hold the same members where they overlap, in
// the same order; the report adds when and where, and keeps both versions apart.
nlohmann::ordered_json resultJson(LineKind kind, const QString& command, const QString& port,
                                  const PortResult& result, const PortIdentity& identity,
                                  const QString& door)
{
    const PortFacts& f = result.facts;
    const bool report = kind == LineKind::Report;
    nlohmann::ordered_json o;
    if (report) {
        o["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        o["command"] = command.toStdString();
    }
    o["port"] = port.toStdString();
    if (!door.isEmpty())
        o["door"] = door.toStdString();
    if (!identity.byId.isEmpty())
        o["by_id"] = identity.byId.toStdString();
    if (!identity.usbSerial.isEmpty())
        o["usb_serial"] = identity.usbSerial.toStdString();
    o["ok"] = result.ok;
    if (f.wouldChange)
        o["would_change"] = *f.wouldChange;
    o["result"] = result.text.toStdString();
    if (report) {
        if (f.versionBefore)
            o["version_before"] = *f.versionBefore;
        if (f.versionAfter)
            o["version_after"] = *f.versionAfter;
    } else if (const auto& version = f.versionAfter ? f.versionAfter : f.versionBefore) {
        o["version"] = *version;
    }
    if (f.settingsSha256)
        o["settings_sha256"] = *f.settingsSha256;
    if (f.differences)
        o["differences"] = *f.differences;
    if (f.block)
        o["block"] = *f.block;
    if (f.blocks)
        o["blocks"] = *f.blocks;
    if (f.settings && !report)
        o["settings"] = *f.settings;
    if (f.durationMs >= 0)
        o["duration_ms"] = f.durationMs;
    return o;
}

} // namespace

nlohmann::ordered_json portJson(const QString& port, const PortResult& result, const QString& door)
{
    return resultJson(LineKind::Port, {}, port, result, {}, door);
}

nlohmann::ordered_json reportJson(const QString& command, const QString& port,
                                  const PortResult& result, const PortIdentity& identity,
                                  const QString& door)
{
    return resultJson(LineKind::Report, command, port, result, identity, door);
}

bool printJsonLine(const nlohmann::ordered_json& object)
{
    // The indent of -1 keeps the object on one line, and JSON escapes line breaks inside its
    // texts, so one object can't spread over two lines.
    const std::string line =
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return printLine(stdout, QString::fromStdString(line));
}

MachineOutput::MachineOutput(const QString& command)
    : command_(command),
      jsonOption_(QStringLiteral("json"),
                  QStringLiteral("Print one JSON object per port per line on stdout (JSON Lines); "
                                 "lines for people then go to stderr.")),
      reportOption_(
          QStringLiteral("report"),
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

std::optional<QString> MachineOutput::start(const QCommandLineParser& parser)
{
    // Set before the returns below, so humanStream already picks the right stream for the message
    // when the report is refused.
    json_ = parser.isSet(jsonOption_);
    if (!parser.isSet(reportOption_))
        return std::nullopt;
    const QString name = parser.value(reportOption_);
    if (name.isEmpty())
        return QStringLiteral("--report needs a file name");
    QString why;
    if (!report_.open(name, &why))
        return name + QStringLiteral(": cannot open the report for appending: ") + why;
    return std::nullopt;
}

void MachineOutput::nameDoors(const QStringList& ports, const std::vector<const SiteDoor*>& doors)
{
    for (int i = 0; i < int(ports.size()) && i < int(doors.size()); ++i)
        if (doors[std::size_t(i)])
            doors_.insert(ports[i], QString::fromStdString(doors[std::size_t(i)]->name));
}

void MachineOutput::add(const QString& port, const PortResult& result, const PortIdentity* identity)
{
    if (json_) {
        printJsonLine(portJson(port, result, doors_.value(port)));
    }
    if (report_.isOpen()) {
        const PortIdentity known = identity ? *identity : identifyPort(port);
        if (!report_.append(reportJson(command_, port, result, known, doors_.value(port)))) {
            if (reportOk_)
                printLine(stderr, report_.fileName() +
                                      QStringLiteral(": cannot write the report: ") +
                                      report_.errorString());
            reportOk_ = false;
        }
    }
}

} // namespace vantrel::cli
