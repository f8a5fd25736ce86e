#include "link/config_sequences.h"

#include <chrono>

namespace vantrel {

namespace {

// The reader needs a moment after the last setting before it takes the store command.
constexpr auto kPauseBeforeSave = std::chrono::milliseconds{100};

bool exchangeFails(Exchange& exchange, const ConfigCommand& command)
{
    return exchange.sendWait(command.bytes, command.ack, command.timeout);
}

} // namespace

ReadOutcome ReadConfiguration(Exchange& exchange)
{
    const ConfigCommand readAll = ReadAllCommand();
    if (exchangeFails(exchange, readAll))
        return {false, {}, readAll.failureMessage};
    return {true, exchange.received(), {}};
}

WriteOutcome WriteConfiguration(Exchange& exchange, ReaderSettings settings)
{
    if (auto refusal = WriteRefusal(settings))
        return {WriteOutcome::Result::Refused, std::move(*refusal), {}};
    for (const ConfigCommand& command : SettingCommands(settings)) {
        if (exchangeFails(exchange, command))
            return {WriteOutcome::Result::NotAcknowledged, command.failureMessage, command.key,
                    command.timeout};
    }
    exchange.pause(kPauseBeforeSave);
    const ConfigCommand save = SaveCommand();
    if (exchangeFails(exchange, save))
        return {WriteOutcome::Result::NotAcknowledged, save.failureMessage, save.key, save.timeout};
    return {};
}

} // namespace vantrel
