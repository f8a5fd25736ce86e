#pragma once
// Reading and writing the reader's configuration as conversations over an Exchange.
// They do not own the port: the caller opens it before and closes it after.

#include "core/config_commands.h"
#include "link/exchange.h"

#include <chrono>
#include <string>
#include <vector>

namespace vantrel {

struct ReadOutcome
{
    bool ok = false;
    std::string reply;     // the reader's answer, up to and including its CR, when ok
    std::string message;   // UTF-8, when not ok
    bool portLost = false; // the port went away during the wait
};

// "ZGET\r", waiting up to 5000 ms for the line that answers it: card lines that arrive
// meanwhile (cards shown to the reader) are passed over.
ReadOutcome ReadConfiguration(Exchange& exchange);

struct WriteOutcome
{
    enum class Result { Written, Refused, NotAcknowledged };
    Result result = Result::Written;
    std::string message;   // UTF-8: the refusal, or the message of the step that failed
    std::string failedKey; // the key of the step that was not acknowledged
    bool portLost = false; // the port went away during that step
    std::chrono::milliseconds failedTimeout{0}; // how long its acknowledgement was awaited
};

// The fourteen set commands, a 100 ms pause, then "ZSAV\r". Stops at the first command
// that is not acknowledged and sends nothing after it; its message then also says that
// the reader holds settings that were partly written and not stored. Settings that cannot be written
// are refused before anything is sent. `settings` is taken by value: it is the snapshot
// the writing works from, whatever happens to the window while it waits.
WriteOutcome WriteConfiguration(Exchange& exchange, ReaderSettings settings);

// Only the set commands of `keys` (in the order of writing, whatever order they are
// given in), the pause, then "ZSAV\r": a reader that holds the other settings already
// gets nothing else. The same refusals and stops as WriteConfiguration.
WriteOutcome WriteSettings(Exchange& exchange, ReaderSettings settings, const std::vector<std::string>& keys);

} // namespace vantrel
