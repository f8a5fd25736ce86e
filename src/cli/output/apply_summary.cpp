/*
 * Words an apply run as a whole from counts and door lists its caller has gathered: JSON lines for
 * automation, the batch list and the exit code. Nothing here counts or checks the doors, so the
 * numbers must be final when they are passed in.
 */
#include "cli/output/apply_summary.h"

#include "cli/output/exit_codes.h"
#include "cli/output/lines.h"
#include "texts/rollout_texts.h"

#include <algorithm>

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
    // The ordered JSON type keeps keys as inserted, so "command" comes before the summary.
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

QStringList doorNames(const std::vector<const SiteDoor*>& siteDoors, int first, int count)
{
    QStringList names;
    // The end is clamped to the list: with 5 doors, first 3 and count 4, it is 5 and the doors at
    // 3 and 4 are named. `first` must not be negative.
    const std::size_t end =
        count < 0 ? siteDoors.size() : std::min(siteDoors.size(), std::size_t(first + count));
    for (std::size_t i = std::size_t(first); i < end; ++i)
        names << QString::fromStdString(siteDoors[i]->name);
    return names;
}

void printBatches(std::FILE* out, const std::vector<int>& batchCounts,
                  const std::vector<const SiteDoor*>& siteDoors)
{
    // Batches take consecutive doors: counts of 1 and 3 name door 0, then doors 1 to 3.
    int first = 0;
    for (std::size_t b = 0; b < batchCounts.size(); ++b) {
        printLine(out, texts::batchLine(int(b) + 1, doorNames(siteDoors, first, batchCounts[b])));
        first += batchCounts[b];
    }
}

int applyExitCode(const ApplyCounts& counts, bool dryRun, bool everythingWritten)
{
    // Tested before pending changes, so a dry run with one failed door and four that would change
    // exits 1, not 3.
    if (counts.failed > 0 || counts.untouched > 0 || !everythingWritten)
        return kExitPortFailed;
    return dryRun && counts.wouldChange > 0 ? kExitChangesPending : kExitSuccess;
}

} // namespace vantrel::cli
