#pragma once
// The English words of a rollout in batches: a batch list or a bound on failures that is
// refused, the batches a dry run shows, and why a rollout stopped with doors left untouched.

#include "core/door_share.h"

#include <QString>
#include <QStringList>

namespace vantrel::texts {

// What the refused text was meant to be.
enum class DoorShareUse { BatchSizes, FailureLimit };

// "0 is no batch size", "150% is more than every door", ...
QString doorShareFault(const DoorShareFault& fault, DoorShareUse use);

// "10%", "3".
QString doorShareText(const DoorShare& share);

// "batch 2 (20 doors): lobby-01, lobby-02, ..."
QString batchLine(int number, const QStringList& doors);

// Where the bound on failures came from, as the stop names it.
enum class FailureLimitSource { Option, Site, Default };

// "stopped before batch 3: 2 doors failed, more than --max-failures allows (1); 179 doors
// left untouched: ..."
QString stoppedByFailures(int batch, int failed, const DoorShare& limit, FailureLimitSource source,
                          const QStringList& untouched);
// "stopped before batch 3: interrupted; 179 doors left untouched: ..."
QString stoppedByInterrupt(int batch, const QStringList& untouched);
// The result of an untouched door's JSON line: "left untouched: stopped before batch 3".
QString untouchedResult(int batch);
// ", 179 left untouched", for the count of what apply did.
QString untouchedCount(int untouched);

} // namespace vantrel::texts
