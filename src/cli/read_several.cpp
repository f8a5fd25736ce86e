/*
 * Reads several readers at once and prints a JSON line or a table for each. The job opens a
 * session on its port's link, reads the settings and keeps them in the slot of its index; the
 * callback then prints the result, or reports the failure in the session's words. The labels are
 * indexed like the ports, and so are the doors when JSON is asked for.
 */
#include "cli/read_several.h"

#include "cli/cli_common.h"
#include "cli/machine_output.h"
#include "cli/port_jobs.h"
#include "cli/reader_session.h"

#include <optional>
#include <vector>

namespace vantrel::cli {

int readSeveralPorts(const QStringList& ports, bool json,
                     const std::function<void(const ReaderSettings&)>& printTable, const QStringList& labels,
                     const QStringList& doors)
{
    std::vector<std::optional<ReaderSettings>> settings(std::size_t(ports.size()));
    const auto job = [&settings](SerialLink& link, const QString& port, int index) {
        PortResult r;
        ReaderSession session(link, port);
        std::optional<ReaderSettings> held;
        if (session.open())
            held = session.read();
        if (!held) {
            r.text = session.failure();
            return r;
        }
        r.ok = true;
        r.text = QStringLiteral("read");
        r.facts.versionBefore = versionText(*held);
        r.facts.settingsSha256 = settingsDigest(*held);
        r.facts.settings = ToJson(*held);
        // Moved last, because the facts above are still taken from held. The table is later
        // printed from this slot, which is filled for each result that is ok.
        settings[std::size_t(index)] = std::move(held);
        return r;
    };
    bool allOk = true;
    // Tables come in the order the ports were named, each once the ports before it are in.
    int printed = 0;
    std::vector<std::optional<PortResult>> results(std::size_t(ports.size()));
    runOnEveryPort(ports, job, [&](int index, const PortResult& result) {
        allOk = allOk && result.ok;
        if (json) {
            // Bytes that are not valid UTF-8 become replacement characters, where dump would by
            // default throw. The indent of -1 keeps the object on one line.
            const std::string line =
                portJson(ports[index], result, doors[index]).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            printLine(stdout, QString::fromStdString(line));
            if (!result.ok)
                printLine(stderr, labels[index] + QStringLiteral(": ") + result.text);
            return;
        }
        results[std::size_t(index)] = result;
        while (printed < int(results.size()) && results[std::size_t(printed)]) {
            const PortResult& r = *results[std::size_t(printed)];
            if (r.ok) {
                printLine(stdout, labels[printed] + QLatin1Char(':'));
                printTable(*settings[std::size_t(printed)]);
            } else {
                printLine(stderr, labels[printed] + QStringLiteral(": ") + r.text);
            }
            ++printed;
        }
    });
    return allOk ? kExitSuccess : kExitPortFailed;
}

} // namespace vantrel::cli
