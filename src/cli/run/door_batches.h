#pragma once
// Doors in batches: each batch is a run of the door runner over the next doors, and the
// next batch starts only once every door of the one before has ended and the caller,
// having seen their outcomes (and put their lines on the disk), lets it.

#include "cli/run/door_jobs.h"

#include <functional>
#include <vector>

namespace vantrel::cli {

// Asked between two batches with the batches and the doors done so far: whether the next
// batch may start.
using NextBatch = std::function<bool(int batchesDone, int doorsDone)>;

// Runs the ports' jobs in batches of `batchCounts` doors, in the order the ports were
// named; `job` and `finished` see each door by its index among all `ports`. Returns the
// batches that ran; the doors after them were never started.
int runDoorBatches(const QStringList& ports, const std::vector<int>& batchCounts, int inFlight,
                   const DoorJob& job, const std::function<void(int index, DoorEnd end)>& finished,
                   const NextBatch& mayStart);

} // namespace vantrel::cli
