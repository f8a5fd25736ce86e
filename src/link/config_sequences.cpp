#include "link/config_sequences.h"

#include "core/config_reply.h"

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

// The reader needs a moment after the last setting before it takes the store command.
constexpr auto kPauseBeforeSave = std::chrono::milliseconds{100};

bool exchangeFails(Exchange& exchange, const ConfigCommand& command)
{
    return exchange.sendWait(command.bytes, command.ack, command.timeout);
}

WriteOutcome notAcknowledged(const Exchange& exchange, const ConfigCommand& command)
{
    WriteOutcome outcome{WriteOutcome::Result::NotAcknowledged, {}, command.key, !exchange.isOpen()};
    outcome.failedTimeout = command.timeout;
    outcome.message = outcome.portLost ? ConnectionLostMessage(exchange.portName()) : command.failureMessage;
    outcome.message += '\n';
    outcome.message += PartlyWrittenNote(command.key);
    return outcome;
}

} // namespace

ReadOutcome ReadConfiguration(Exchange& exchange)
{
    const ConfigCommand readAll = ReadAllCommand();
    const bool timedOut = exchange.sendWaitUntil(
        readAll.bytes, [](std::string_view received) { return FindConfigReply(received).has_value(); },
        readAll.timeout);
    const std::string received = exchange.received();
    const auto reply = FindConfigReply(received);
    if (timedOut || !reply) {
        ReadOutcome failed;
        failed.portLost = !exchange.isOpen();
        failed.message = failed.portLost ? ConnectionLostMessage(exchange.portName()) : readAll.failureMessage;
        return failed;
    }
    return {true, std::string(*reply), {}};
}

namespace {

// Every set command, or only those of `only`, then the store.
WriteOutcome writeThenStore(Exchange& exchange, const ReaderSettings& settings, const std::vector<std::string>* only)
{
    if (auto refusal = WriteRefusal(settings))
        return {WriteOutcome::Result::Refused, std::move(*refusal), {}};
    for (const ConfigCommand& command : SettingCommands(settings)) {
        if (only && std::find(only->begin(), only->end(), command.key) == only->end())
            continue;
        if (exchangeFails(exchange, command))
            return notAcknowledged(exchange, command);
    }
    exchange.pause(kPauseBeforeSave);
    const ConfigCommand save = SaveCommand();
    if (exchangeFails(exchange, save))
        return notAcknowledged(exchange, save);
    return {};
}

} // namespace

WriteOutcome WriteConfiguration(Exchange& exchange, ReaderSettings settings)
{
    return writeThenStore(exchange, settings, nullptr);
}

WriteOutcome WriteSettings(Exchange& exchange, ReaderSettings settings, const std::vector<std::string>& keys)
{
    return writeThenStore(exchange, settings, &keys);
}

} // namespace vantrel
