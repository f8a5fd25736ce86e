#pragma once
// What apply and its dry run say of the run as a whole: the batches it runs, and for
// automation the counts of the doors in a last JSON line, each door a rollout stopped
// before reaching in a line of its own, and the exit code.

#include "core/site.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <vector>

namespace vantrel::cli {

struct ApplyCounts
{
    int doors = 0;
    int matching = 0;
    int wouldChange = 0; // a dry run's doors read that apply would change
    int changed = 0;
    int failed = 0;
    int untouched = 0; // left when the rollout stopped before their batch
    int batches = 0;   // run, or for a dry run, that apply would run
};

// {"command":"apply","summary":{"doors":...,"matching":...,"would_change" (a dry run
// only),"changed":...,"failed":...,"untouched":...,"batches":...}}
nlohmann::ordered_json applySummaryJson(const ApplyCounts& counts, bool dryRun);

// The line of a door left untouched: "port", "door", "ok": false, "untouched": true,
// "result".
nlohmann::ordered_json untouchedDoorJson(const QString& port, const QString& door,
                                         const QString& result);

// The names of `count` doors from `first` on (-1: to the last).
QStringList doorNames(const std::vector<const SiteDoor*>& siteDoors, int first, int count = -1);

// "batch 1 (1 door): lobby-01", one line for each batch apply would run.
void printBatches(std::FILE* out, const std::vector<int>& batchCounts,
                  const std::vector<const SiteDoor*>& siteDoors);

// apply: 0 every door at its group, else 1. The dry run: 1 when a door could not be read
// or planned, else 3 when a door would change, else 0. 1 too when an output or the
// record could not be written.
int applyExitCode(const ApplyCounts& counts, bool dryRun, bool everythingWritten);

} // namespace vantrel::cli
