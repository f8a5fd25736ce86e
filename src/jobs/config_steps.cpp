#include "jobs/config_steps.h"

#include "core/config_reply.h"

#include <algorithm>

namespace vantrel::jobs {

namespace {

// The reader needs a moment after the last setting before it takes the store command.
constexpr auto kPauseBeforeSave = std::chrono::milliseconds{100};

} // namespace

JobFailure waitFailure(const AsyncExchange& link, JobStep step, std::string key,
                       std::chrono::milliseconds timeout, JobFailure::Kind ifAnswerMissing)
{
    JobFailure failure;
    failure.step = step;
    failure.key = std::move(key);
    failure.timeout = timeout;
    if (link.stopped()) {
        failure.kind = JobFailure::Kind::Stopped;
    } else if (!link.isOpen()) {
        failure.kind = JobFailure::Kind::PortLost;
        failure.lineLoss = link.lineLoss();
        // A telnet server found behind a raw name closes the line as an open would fail.
        failure.openFailure = link.openFailure();
    } else {
        failure.kind = ifAnswerMissing;
    }
    return failure;
}

QCoro::Task<ReadResult> readSettings(AsyncExchange& link, JobStep step)
{
    const ConfigCommand readAll = ReadAllCommand();
    const ExchangeReply reply = co_await link.sendWaitUntil(
        readAll.bytes,
        [](std::string_view received) { return FindConfigReply(received).has_value(); },
        readAll.timeout);
    ReadResult result;
    const auto line = FindConfigReply(reply.received);
    if (reply.timedOut || !line) {
        result.failure =
            waitFailure(link, step, readAll.key, readAll.timeout, JobFailure::Kind::NotAnswered);
        co_return result;
    }
    result.settings = SettingsFromReply(*line, {}, &result.reported);
    co_return result;
}

QCoro::Task<> writeAndStore(AsyncExchange& link, const ReaderSettings& wanted,
                            const std::optional<std::vector<std::string>>& onlyKeys,
                            ReaderJobOutcome& outcome)
{
    if (auto problem = FindWriteProblem(wanted)) {
        outcome.failure.kind = JobFailure::Kind::SettingsRefused;
        outcome.failure.step = JobStep::Write;
        outcome.failure.key = problem->key;
        outcome.failure.writeProblem = std::move(problem);
        co_return;
    }
    const auto stoppedBefore = [&](JobStep step, const ConfigCommand& command) {
        outcome.failure =
            waitFailure(link, step, command.key, command.timeout, JobFailure::Kind::Stopped);
        outcome.stored = Stored::CutBefore;
    };
    for (const ConfigCommand& command : SettingCommands(wanted)) {
        if (onlyKeys &&
            std::find(onlyKeys->begin(), onlyKeys->end(), command.key) == onlyKeys->end())
            continue;
        if (link.stopped()) {
            stoppedBefore(JobStep::Write, command);
            co_return;
        }
        const ExchangeReply reply =
            co_await link.sendWait(command.bytes, command.ack, command.timeout);
        outcome.setCommands.push_back({command.key, !reply.timedOut});
        if (reply.timedOut) {
            outcome.failure = waitFailure(link, JobStep::Write, command.key, command.timeout,
                                          JobFailure::Kind::NotAcknowledged);
            outcome.stored = Stored::CutBefore;
            co_return;
        }
    }
    co_await link.pause(kPauseBeforeSave);
    const ConfigCommand save = SaveCommand();
    if (link.stopped()) {
        stoppedBefore(JobStep::Store, save);
        co_return;
    }
    const ExchangeReply reply = co_await link.sendWait(save.bytes, save.ack, save.timeout);
    if (reply.timedOut) {
        outcome.failure = waitFailure(link, JobStep::Store, save.key, save.timeout,
                                      JobFailure::Kind::NotAcknowledged);
        outcome.stored = Stored::Unknown;
        co_return;
    }
    outcome.stored = Stored::Acknowledged;
}

} // namespace vantrel::jobs
