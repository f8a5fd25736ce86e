#pragma once
// What a firmware upload to the reader's boot-loader works with and ends in: the ROM image
// read whole once it is checked, the boot-loader's words and waits (greet it with "PROG"
// 0xC0 on a freshly restarted line, up to six times, then send the image block by block,
// each block a SLIP frame that the boot-loader acknowledges with "ASK106"), and how an
// upload ended. The upload itself is a job's awaited steps.

#include "core/rom_file.h"

#include <QString>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// How an upload ended; the outcome's other members carry its facts (the block, whether
// the port went away, the ROM file's problem). Front ends word it.
enum UploadResult : int {
    kUploadDone = 0,
    kUploadPortNotOpened = 1,
    kUploadRomRefused = 2, // the ROM file could not be read or is malformed; nothing sent
    kUploadNoBootLoader = 10,
    kUploadBlockNotAcknowledged = 13,
};

// The firmware update gives the port a further moment after naming it, before the open.
inline constexpr auto kFirmwarePortNamePause = std::chrono::milliseconds{100};
// The running firmware needs this long to hand the line to its boot-loader.
inline constexpr auto kBootLoaderStartPause = std::chrono::milliseconds{15};
inline constexpr int kBootGreetingAttempts = 6;
inline constexpr auto kBootGreetingTimeout = std::chrono::milliseconds{50};
inline constexpr auto kBlockTimeout = std::chrono::milliseconds{2000};
inline constexpr auto kUploadEndPause = std::chrono::milliseconds{100};

struct UploadOutcome
{
    int result = kUploadDone;
    int lastAcknowledgedBlock = -1;
    int failedBlock = -1;  // the block the transfer stopped at (result 13), counted from 0;
                           // people read it counted from 1
    bool portLost = false; // the port closed under the transfer
    // Result 10: no greeting was answered within its time, but answers came after it: the
    // boot-loader runs and waits, on a line slower than the time allowed.
    bool greetingAnsweredLate = false;
    RomProblem romProblem = RomProblem::None;
};

// A ROM file read whole into memory when it is checked: every upload sends these bytes,
// whatever happens to the file afterwards.
struct RomImage
{
    std::string bytes;
    RomCheck check;
    bool ok() const { return check.ok(); }
};

// Reads and checks a ROM file, once: the check made before the reader is told to start
// its boot-loader. A file larger than kMaxRomFileSize is refused without being read.
RomImage loadRomFile(const QString& path);

// How long the host listens, after the last greeting, for the answers it owes, and when
// an answer can no longer arrive: the ASK106 carries no block number, so the answers of
// every greeting sent are accounted for before the first block goes out.
struct GreetingAccount
{
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> sent; // each greeting, when it left
    Clock::time_point answeredAt{};      // when the first answer arrived
    int answersSeen = 0;

    // The longest an answer took, as far as this exchange shows: the first answer may
    // belong to the first greeting.
    std::chrono::milliseconds slowestAnswer() const;
    // When the last answer still owed can arrive at the latest: the last greeting plus the
    // slowest answer, with half of it again (at least the greeting time-out) for the line's
    // unevenness.
    Clock::time_point lastAnswerDue() const;
};

// The boot-loader's words on the wire, as the upload and the texts name them.
namespace boot_loader_wire {

inline constexpr std::string_view kStartBootLoader{"RPOG\xC0\r", 6};
inline constexpr std::string_view kGreeting{"PROG\xC0", 5};
inline constexpr std::string_view kAcknowledgement{"ASK106"};

// How often `what` stands in `text`, without overlaps: each ASK106 answers one frame.
inline std::size_t occurrences(std::string_view text, std::string_view what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace boot_loader_wire

} // namespace vantrel
