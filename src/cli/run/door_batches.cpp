#include "cli/run/door_batches.h"

namespace vantrel::cli {

int runDoorBatches(const QStringList& ports, const std::vector<int>& batchCounts, int inFlight,
                   const DoorJob& job, const std::function<void(int index, DoorEnd end)>& finished,
                   const NextBatch& mayStart)
{
    int first = 0;
    int batches = 0;
    for (const int count : batchCounts) {
        if (batches > 0 && !mayStart(batches, first))
            break;
        const int offset = first;
        const DoorJob batchJob = [&job, offset](TransportExchange& link, int index) {
            return job(link, offset + index);
        };
        runDoorJobs(ports.mid(offset, count), inFlight, batchJob,
                    [&finished, offset](int index, DoorEnd end) {
                        finished(offset + index, std::move(end));
                    });
        first += count;
        ++batches;
    }
    return batches;
}

} // namespace vantrel::cli
