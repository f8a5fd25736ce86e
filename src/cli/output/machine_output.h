#pragma once
// The machine-readable side of the commands that talk to readers: --json prints one JSON
// object per port per line on stdout (JSON Lines), and then every line for people goes to
// stderr; --report FILE appends one JSON line per reader to a file, flushed to the disk as
// each reader is done.

#include "cli/output/port_result.h"
#include "cli/output/report_file.h"
#include "cli/station/port_identity.h"
#include "core/settings_differences.h"

#include "core/site.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <vector>

namespace vantrel::cli {

class MachineOutput
{
public:
    explicit MachineOutput(const QString& command);

    void addOptions(QCommandLineParser& parser);
    // After parsing: opens the report file. The usage error that refuses it, if any; it
    // comes before any port is touched.
    std::optional<QString> start(const QCommandLineParser& parser);

    bool json() const { return json_; }
    bool reporting() const { return report_.isOpen(); }
    // Where a line for people goes: stderr under --json, `preferred` otherwise.
    std::FILE* humanStream(std::FILE* preferred) const { return json_ ? stderr : preferred; }

    // One reader done: its JSON line on stdout (--json) and in the report (--report).
    // `identity`, when given, is what was known of the adapter while it was plugged in.
    void add(const QString& port, const PortResult& result, const PortIdentity* identity = nullptr);
    // Under a site: the door on each port, named in the JSON lines and the report.
    void nameDoors(const QStringList& ports, const std::vector<const SiteDoor*>& doors);
    // False when a report line could not be written; the run then ends with 1.
    bool reportWritten() const { return reportOk_; }

private:
    QString command_;
    QCommandLineOption jsonOption_;
    QCommandLineOption reportOption_;
    bool json_ = false;
    ReportFile report_;
    bool reportOk_ = true;
    QHash<QString, QString> doors_;
};

// "differences" of a port's line: one object per differing setting, "key", "setting" (its
// name for people), "held", "wanted", and for a format or argument list the card line
// either gives.
nlohmann::ordered_json differencesJson(const std::vector<SettingDifference>& differences);

// The JSON Lines object of one port: "port", "ok", a dry run's "would_change", "result", then what
// is known of "version", "settings_sha256", "differences", "block", "blocks", "settings",
// "duration_ms".
// "door" follows "port" for a door of a site.
nlohmann::ordered_json portJson(const QString& port, const PortResult& result,
                                const QString& door = {});

// The report's line: "time" (UTC, ISO 8601), "command", "port", "by_id", "usb_serial",
// "ok", "result", "version_before", "version_after", "settings_sha256", "differences",
// "block", "blocks", "duration_ms".
nlohmann::ordered_json reportJson(const QString& command, const QString& port,
                                  const PortResult& result, const PortIdentity& identity,
                                  const QString& door = {});

// One object as one line on stdout (JSON Lines), text not UTF-8 replaced; false when it
// could not be written.
bool printJsonLine(const nlohmann::ordered_json& object);

} // namespace vantrel::cli
