#include "cli/output/apply_summary.h"

#include "cli/output/exit_codes.h"

namespace vantrel::cli {

nlohmann::ordered_json applySummaryJson(const ApplyCounts& counts, bool dryRun)
{
    nlohmann::ordered_json summary;
    summary["doors"] = counts.doors;
    summary["matching"] = counts.matching;
    if (dryRun)
        summary["would_change"] = counts.wouldChange;
    summary["changed"] = counts.changed;
    summary["failed"] = counts.failed;
    summary["untouched"] = counts.untouched;
    summary["batches"] = counts.batches;
    nlohmann::ordered_json line;
    line["command"] = "apply";
    line["summary"] = std::move(summary);
    return line;
}

nlohmann::ordered_json untouchedDoorJson(const QString& port, const QString& door,
                                         const QString& result)
{
    nlohmann::ordered_json o;
    o["port"] = port.toStdString();
    o["door"] = door.toStdString();
    o["ok"] = false;
    o["untouched"] = true;
    o["result"] = result.toStdString();
    return o;
}

int applyExitCode(const ApplyCounts& counts, bool dryRun, bool everythingWritten)
{
    if (counts.failed > 0 || counts.untouched > 0 || !everythingWritten)
        return kExitPortFailed;
    return dryRun && counts.wouldChange > 0 ? kExitChangesPending : kExitSuccess;
}

} // namespace vantrel::cli
