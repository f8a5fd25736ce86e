/*
 * Holds the two conversations with a reader on an open port: one asks for the configuration and
 * picks the answer out of what arrives, the other sends the settings one by one and then the store
 * command. Each command must be acknowledged before the next is sent.
 */
#include "link/config_sequences.h"

#include "core/config_reply.h"

#include <chrono>

namespace vantrel {

namespace {

// The reader needs a moment after the last setting before it takes the store command.
constexpr auto kPauseBeforeSave = std::chrono::milliseconds{100};

// True means failure, as sendWait returns true when the acknowledgement did not come in time.
bool exchangeFails(Exchange& exchange, const ConfigCommand& command)
{
    return exchange.sendWait(command.bytes, command.ack, command.timeout);
}

WriteOutcome notAcknowledged(const Exchange& exchange, const ConfigCommand& command)
{
    WriteOutcome outcome;
    outcome.result = WriteOutcome::Result::NotAcknowledged;
    outcome.failedKey = command.key;
    // Asked right after the failed wait, while the port's state still tells a lost line from a
    // silent reader.
    outcome.portLost = !exchange.isOpen();
    outcome.failedTimeout = command.timeout;
    return outcome;
}

} // namespace

ReadOutcome ReadConfiguration(Exchange& exchange)
{
    const ConfigCommand readAll = ReadAllCommand();
    const bool timedOut = exchange.sendWaitUntil(
        readAll.bytes,
        [](std::string_view received) { return FindConfigReply(received).has_value(); },
        readAll.timeout);
    const std::string received = exchange.received();
    const auto reply = FindConfigReply(received);
    // Both are checked, since a wait that did not time out is no proof of a reply: a zero timeout
    // also returns false.
    if (timedOut || !reply) {
        ReadOutcome failed;
        failed.portLost = !exchange.isOpen();
        failed.timeout = readAll.timeout;
        return failed;
    }
    return {true, std::string(*reply), false, readAll.timeout};
}

WriteOutcome WriteConfiguration(Exchange& exchange, const ReaderSettings& settings)
{
    if (auto problem = FindWriteProblem(settings)) {
        WriteOutcome refused;
        refused.result = WriteOutcome::Result::Refused;
        refused.refusal = std::move(problem);
        return refused;
    }
    // If the third command fails, two are acknowledged, failedKey names the third, and the store
    // command is not reached.
    for (const ConfigCommand& command : SettingCommands(settings)) {
        if (exchangeFails(exchange, command))
            return notAcknowledged(exchange, command);
    }
    exchange.pause(kPauseBeforeSave);
    const ConfigCommand save = SaveCommand();
    if (exchangeFails(exchange, save))
        return notAcknowledged(exchange, save);
    return {};
}

} // namespace vantrel
