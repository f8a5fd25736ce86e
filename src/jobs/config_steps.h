#pragma once
// Reading and writing the reader's configuration as awaited steps: the same commands, in the
// same order, with the same time-outs and pause as the synchronous conversations, each
// wait a suspension of the job instead of an event loop of its own.

#include "jobs/job_outcome.h"
#include "link/async_exchange.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::jobs {

// How one "ZGET\r" ended: the settings the reply reports (over defaults), or the failure.
struct ReadResult
{
    std::optional<ReaderSettings> settings;
    std::vector<std::string> reported; // the keys the reply named, in its order
    JobFailure failure;                // kind None when read
};

// "ZGET\r", waiting up to 5000 ms for the line that answers it; card lines that arrive
// meanwhile are passed over. `step` names the read in a failure.
QCoro::Task<ReadResult> readSettings(AsyncExchange& link, JobStep step);

// The set commands of `onlyKeys` (every one when not given), in the order of writing, a
// 100 ms pause, then "ZSAV\r". Stops at the first command not acknowledged and sends
// nothing after it; settings that cannot be written are refused before anything is sent.
// Each command sent lands in outcome.setCommands, the store in outcome.stored, a failure in
// outcome.failure. `wanted` and `onlyKeys` must outlive the awaited step.
QCoro::Task<> writeAndStore(AsyncExchange& link, const ReaderSettings& wanted,
                            const std::optional<std::vector<std::string>>& onlyKeys,
                            ReaderJobOutcome& outcome);

// The failure of a wait on `link` for the command `key` at `step`: a stop, the line gone,
// or the time-out `ifAnswerMissing` (NotAnswered or NotAcknowledged).
JobFailure waitFailure(const AsyncExchange& link, JobStep step, std::string key,
                       std::chrono::milliseconds timeout, JobFailure::Kind ifAnswerMissing);

} // namespace vantrel::jobs
