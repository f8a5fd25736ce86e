#pragma once
// Reading and writing the reader's configuration as conversations over an Exchange.
// They do not own the port: the caller opens it before and closes it after.

#include "core/config_commands.h"
#include "link/exchange.h"

#include <chrono>
#include <optional>
#include <string>

namespace vantrel {

// How a reading ended: the reply, or what kept it from coming. Front ends word it.
struct ReadOutcome
{
    bool ok = false;
    std::string reply;     // the reader's answer, up to and including its CR, when ok
    bool portLost = false; // the port went away during the wait
    std::chrono::milliseconds timeout{0}; // how long the answer was awaited
};

// "ZGET\r", waiting up to 5000 ms for the line that answers it: card lines that arrive
// meanwhile (cards shown to the reader) are passed over.
ReadOutcome ReadConfiguration(Exchange& exchange);

// How a writing ended. A writing that stopped at a command sent nothing after it: the
// reader holds settings partly written and not stored (all of them set when the store
// command itself failed).
struct WriteOutcome
{
    enum class Result { Written, Refused, NotAcknowledged };
    Result result = Result::Written;
    std::optional<WriteProblem> refusal;        // Refused: why nothing was sent
    std::string failedKey;                      // the key of the step that was not acknowledged
    bool portLost = false;                      // the port went away during that step
    std::chrono::milliseconds failedTimeout{0}; // how long its acknowledgement was awaited
};

// The fourteen set commands, a 100 ms pause, then "ZSAV\r". Stops at the first command
// that is not acknowledged and sends nothing after it. Settings that cannot be written
// are refused before anything is sent. `settings` is taken by value: it is the snapshot
// the writing works from, whatever happens to the window while it waits.
WriteOutcome WriteConfiguration(Exchange& exchange, const ReaderSettings& settings);

} // namespace vantrel
