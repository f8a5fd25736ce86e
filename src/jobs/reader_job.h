#pragma once
// One reader job: [read], [firmware, read again], write the settings that differ (or all
// of them), store, [read back]; each step present as the job asks. Read, write, flash,
// audit, the apply of one door and a station's setup are all such jobs, told apart by
// their plan. The job is a coroutine over the awaitable exchange and returns one outcome:
// the facts every front end words.

#include "jobs/firmware_steps.h"
#include "jobs/job_outcome.h"
#include "link/async_exchange.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::jobs {

// What to write once the job knows what the reader holds.
struct WriteChoice
{
    ReaderSettings wanted;
    // The set commands to send, in any order (sent in the order of writing); every one
    // when not given. An empty list writes and stores nothing: after a firmware, the
    // read-back still compares the reader with `wanted`.
    std::optional<std::vector<std::string>> onlyKeys;
    // An empty key list still sends "ZSAV\r": the reader may hold settings an earlier job
    // wrote and never stored.
    bool storeAnyway = false;
};

// What a job is about to send, told before the first byte that changes the reader.
struct ChangeIntent
{
    std::optional<ReaderSettings> held;   // what the first read found
    std::optional<ReaderSettings> wanted; // what the set commands aim at
    std::vector<std::string> keys;        // the set commands, as planned from `held`
    const RomImage* rom = nullptr;        // the firmware about to be loaded
    std::string firmwareVersion;          // the version it is to report
};

struct ReaderJob
{
    // A further pause after the port is named, before it opens (the firmware's 100 ms).
    std::chrono::milliseconds openPause{0};
    bool readFirst = true;
    // A reader that waits in its boot-loader after an earlier failed upload answers
    // nothing: with a firmware to load, a first read that times out does not end the job.
    bool firstReadMayFail = false;
    // Whether such a reader is still told to start its boot-loader ("RPOG" 0xC0 CR): the
    // station tells it. Without, the boot-loader is only greeted where it may wait, so that
    // a running firmware that merely stayed silent is not updated unseen; when no
    // boot-loader answers, the job ends with the read's failure.
    bool startBootLoaderUnread = true;
    // The image to load, given what the first read found (nothing when it was not read or
    // did not answer); none when not set or when it gives nullptr. The image must outlive
    // the job.
    std::function<const RomImage*(const std::optional<ReaderSettings>& held)> firmwareFor;
    // After the firmware: the port opened again and the new firmware read, up to this many
    // times (it may miss the first question after it started).
    bool readAfterFirmware = true;
    int readAttemptsAfterFirmware = 2;
    // The version the new firmware must report, when one is known.
    std::optional<std::string> versionAfterFirmware;
    // What to write, given what the reader holds (after the firmware, what the new
    // firmware reports); nothing is written when not set. The first choice decides with
    // the firmware whether the job changes the reader at all: no firmware and an empty
    // key list end the job after its read.
    std::function<WriteChoice(const ReaderSettings& held)> writeFor;
    // What to write when the job does not read first (the window's "Записать" writes
    // every setting it shows, whatever the reader holds). Not used after a firmware.
    std::optional<WriteChoice> writeUnread;
    // "ZGET\r" once more after the store, compared with what was written.
    bool readBack = false;
    // Asked right before the read-back: false leaves it out (outcome.readBackLeftOut), as
    // when the user asked to finish what was begun and nothing more.
    std::function<bool()> mayReadBack;
    // Asked once, right before the first byte that changes the reader: false ends the job
    // there, as not begun.
    std::function<bool()> mayBegin;
    // Awaited once the job may begin, before the first byte that changes the reader: the
    // record's intent line, on the disk before anything it names is sent. False when the
    // line could not be written: the job then sends nothing that changes the reader.
    std::function<QCoro::Task<bool>(const ChangeIntent& intent)> writeAhead;
    // Told as each step begins, and of each block acknowledged.
    std::function<void(JobStep step)> stepBegins;
    BlockProgress blocks;
};

// Runs `job` on the reader behind `link`, which the job opens and leaves open (closed
// after a firmware that is not read again). `job` is taken by value: the plan is the
// job's own for as long as it runs.
QCoro::Task<ReaderJobOutcome> runReaderJob(AsyncExchange& link, ReaderJob job);

} // namespace vantrel::jobs
