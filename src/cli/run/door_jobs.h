#pragma once
// Many readers on a few threads: every door's reader job runs as a coroutine on one of a
// small fixed set of event-loop threads (one per core), with at most a given number of
// doors in flight; a door waiting for its reader holds no thread. The outcome of each door
// comes back to the calling thread, where the front end words it.

#include "jobs/reader_job.h"
#include "link/port_open_failure.h"
#include "link/transport_exchange.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace vantrel::cli {

// Doors in flight when --jobs is not given and the descriptor limit allows as many
// (measured with bench/campus_apply_bench): a thousand doors already matching go out in one
// wave (2.0 s with 256 at a time, 0.58 s with 1,024 or more); ten thousand doors whose
// servers cannot be reached, each refused only after about 200 ms in the port's open, take
// 8.1 s with 256, 2.1 s with 1,024, 0.84 s and 194 MB with 4,096, and 0.62 s but 407 MB
// with 16,384.
inline constexpr int kMostDoorsInFlight = 4096;
// What each door in flight takes: its port or connection, the port's lock file, one to
// spare; and what the program keeps for itself (its threads' wake-ups, the record, the
// report, standard streams).
inline constexpr int kDescriptorsPerDoor = 3;
inline constexpr int kDescriptorsKept = 64;

// The default of --jobs: kMostDoorsInFlight, or fewer when the open-files limit (as the
// program raised it at start) would not hold their descriptors.
int defaultDoorsInFlight();

// --jobs N, "Work on at most N `what` at once (default D); the others wait their turn."
QCommandLineOption doorsInFlightOption(const QString& what, const QString& work);

// Descriptors a door must find free before it starts.
inline constexpr int kDoorHeadroom = kDescriptorsPerDoor;

struct DoorEnd
{
    jobs::ReaderJobOutcome outcome;
    std::int64_t durationMs = -1;
    // The door never started: no descriptor was left for its port.
    std::optional<PortOpenFailure> notStarted;
};

// Door `index`'s job on its port's link, made on the thread that runs it. A command that
// keeps something of its own for as long as the job runs (its part of the interrupt
// policy) wraps the reader job in a coroutine of its own.
using DoorJob =
    std::function<QCoro::Task<jobs::ReaderJobOutcome>(TransportExchange& link, int index)>;
// The plan of door `index`'s reader job, for a command that needs nothing more.
using DoorPlan = std::function<jobs::ReaderJob(int index)>;

// Runs the job of every port, at most `inFlight` at once on min(cores, ports) threads,
// starting them in the order the ports were named. `finished` is called on the calling
// thread as each door ends. `job` is called on the doors' threads and must outlive the
// call.
void runDoorJobs(const QStringList& ports, int inFlight, const DoorJob& job,
                 const std::function<void(int index, DoorEnd end)>& finished);
void runDoorJobs(const QStringList& ports, int inFlight, const DoorPlan& plan,
                 const std::function<void(int index, DoorEnd end)>& finished);

// The value of --jobs (defaultDoorsInFlight() when not given), or the usage error that
// refuses it.
std::variant<int, QString> doorsInFlight(const QCommandLineParser& parser,
                                         const QCommandLineOption& option);

// A stop for the door whose job awaits `link`, callable from any thread (the interrupt
// policy calls it on the main thread): posted to the link's own thread.
std::function<void()> stopDoorLater(TransportExchange& link);

} // namespace vantrel::cli
