// A reader job against a scripted far end: the bytes it sends, in order, restated here
// byte for byte as the reader must receive them, and the outcome it returns: what each set
// command got, whether the reader stored, what was read back, the firmware's blocks and
// the failure, as data.
#include "jobs/reader_job.h"
#include "support/fake_async_exchange.h"

#include <QtTest>

#include <functional>

using vantrel::ReaderSettings;
using vantrel::RomImage;
using vantrel::jobs::JobFailure;
using vantrel::jobs::JobStep;
using vantrel::jobs::ReaderJob;
using vantrel::jobs::ReaderJobOutcome;
using vantrel::jobs::SetCommandResult;
using vantrel::jobs::Stored;
using vantrel::jobs::WriteChoice;
using vantrel::testing::FakeAsyncExchange;

namespace {

// The reader's answer to "ZGET\r" for the factory settings, with its version and no-card
// text, as the reader sends it: key and value, fields split by TAB, closed by CR LF.
std::string zgetReply(const std::string& version, const std::string& noCard = "No Card\\r\\n")
{
    // The doubled backslashes put the four characters \r\n into a format or no-card value as text.
    // Only the last "\r\n" is a real CR LF, and it ends the reply. ZFME to ZARI are present with
    // empty values, so a key with nothing after it still counts as a setting held.
    return "ZVER" + version +
           "\tZWGD26\tZDIR0\tZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"
           "\tZARGb0 b1 b2 b3 b4 b5 b6 b7\tZNOC" +
           noCard + "\tZFME\tZARE\tZFMM\tZARM\tZFMH\tZARH\tZFMI\tZARI\tZBOR01234567\r\n";
}

// The question carries no argument. The same bytes serve the first read, the read after firmware
// and the read-back, so a script tells them apart only by position.
const std::string kRead = "ZGET\r";
const std::string kNewNoCard = "Gone\\r\\n";

// Every set command for the factory settings with the new no-card text, in the order of
// writing, with the reader's acknowledgement of each; then the store.
const std::vector<std::pair<std::string, std::string>> kWriteAll = {
    {"ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r", "ZFMT0\r"},
    {"ZARGb0 b1 b2 b3 b4 b5 b6 b7\r", "ZARG0\r"},
    {"ZFME\r", "ZFME0\r"},
    {"ZARE\r", "ZARE0\r"},
    {"ZFMM\r", "ZFMM0\r"},
    {"ZARM\r", "ZARM0\r"},
    {"ZFMH\r", "ZFMH0\r"},
    {"ZARH\r", "ZARH0\r"},
    {"ZFMI\r", "ZFMI0\r"},
    {"ZARI\r", "ZARI0\r"},
    {"ZNOCGone\\r\\n\r", "ZNOC0\r\n"},
    {"ZWGD26\r", "ZWGD26\r"},
    {"ZDIR0\r", "ZDIR0\r"},
    {"ZBOR01234567\r", "ZBOR0\r"},
};
// Kept out of kWriteAll so that the list holds set commands alone. The store then has the index
// kWriteAll.size(), 14, which writing() and the silence loop use as its step number.
const std::pair<std::string, std::string> kStore = {"ZSAV\r", "ZSAV0\r"};

// The boot-loader's side: "RPOG" 0xC0 CR starts it, "PROG" 0xC0 greets it, "ASK106"
// answers the greeting and each full block.
const std::string kStartBootLoader("RPOG\xC0\r", 6);
// The length is spelled out with the bytes: four letters and 0xC0 make 5, and the start sequence
// with its CR makes 6. A changed literal needs its number changed too, or the string is cut short
// or reads past the literal.
const std::string kGreeting("PROG\xC0", 5);
const std::string kAck = "ASK106";

// A payload of two full 262-byte blocks and 10 bytes more, none of them a byte the framing
// escapes, closed by its count (payload + 4, little-endian). The short rest goes out with
// the first four bytes of the count, unacknowledged.
std::string romFile()
{
    // The payload is 2 * 262 + 10 = 534 bytes, running through the letters A to Z. 262 is not a
    // multiple of 26, so neighbouring blocks begin with different letters and a block sent twice
    // or out of order does not match the script.
    std::string payload;
    for (int i = 0; i < 2 * 262 + 10; ++i)
        payload += char('A' + i % 26);
    // 534 + 4 = 538, which is 0x21A, so the four bytes appended below are 1A 02 00 00, lowest
    // first. The file is then itself 538 bytes long.
    const std::uint32_t count = std::uint32_t(payload.size() + 4);
    std::string file = payload;
    for (int i = 0; i < 4; ++i)
        file += char((count >> (8 * i)) & 0xFF);
    return file;
}
// The bytes on the wire for one zero-based block: its slice of the file and a closing 0xC0. Blocks
// 0 and 1 are 263 bytes each.
std::string frame(int block)
{
    const std::string file = romFile();
    if (block < 2)
        return file.substr(std::size_t(block) * 262, 262) + "\xC0";
    // 524 is where the two full blocks end. The 14 bytes left are the last 10 of the payload and
    // the 4 of the count, so the third frame is 15 bytes long and the three slices cover the
    // 538-byte file exactly.
    return file.substr(524, 14) + "\xC0";
}

const RomImage& rom()
{
    // The plans hand out a pointer to this image, so it must outlive any job that uses it. The
    // function-local static is built at the first call and lives to the end of the program.
    static const RomImage image{romFile(), vantrel::planRomImage(romFile())};
    return image;
}

// Takes the settings by value, so the caller's held settings stay as they were read and can still
// be compared with the result.
ReaderSettings withNoCard(ReaderSettings s, const std::string& noCard)
{
    s.noCard = noCard;
    return s;
}

// The jobs of today's commands, as plans.
ReaderJob readJob()
{
    // A default job has no firmware and no writing to do: the "read" case expects one ZGET and
    // nothing more.
    return {};
}
// The window's write: every setting, stored, read back.
ReaderJob writeAllJob()
{
    // An empty optional in the key list asks for every setting, whether it differs or not, which
    // gives the 14 set commands of kWriteAll. An engaged but empty list means the opposite, that
    // no setting is to be written.
    ReaderJob job;
    job.writeFor = [](const ReaderSettings& held) {
        return WriteChoice{withNoCard(held, kNewNoCard), std::nullopt};
    };
    job.readBack = true;
    return job;
}
// Apply of one door: only the settings that differ, the firmware first when the version
// differs, and a read-back.
ReaderJob applyJob()
{
    // The write choice is worked out from whatever was read last. After a firmware upload it is
    // asked again with the new firmware's settings, so a text that the upload reset is written
    // even if the first read already had it right.
    ReaderJob job;
    job.firmwareFor = [](const std::optional<ReaderSettings>& held) -> const RomImage* {
        // A null pointer means no firmware. Without held settings the version is unknown, and this
        // plan then leaves the firmware alone.
        return held && held->version != "2.0" ? &rom() : nullptr;
    };
    job.versionAfterFirmware = "2.0";
    job.writeFor = [](const ReaderSettings& held) {
        // The wanted settings have to be in place before the keys are worked out from them. With
        // "No Card" held the list is {"ZNOC"}; with the new text already held it is empty, and
        // neither a set command nor a store is sent.
        WriteChoice choice{withNoCard(held, kNewNoCard), std::vector<std::string>{}};
        choice.onlyKeys = vantrel::DifferingSettings(held, choice.wanted);
        return choice;
    };
    job.readBack = true;
    return job;
}
// Apply of one door whose group names firmware: a reader that answers no read may wait in
// its boot-loader, which is then greeted where it waits.
ReaderJob applyFindingBootLoaderJob()
{
    // Builds on the plain apply and changes only how a silent first read is taken. The firmware
    // choice must be replaced as well, since the one from applyJob() gives null without held
    // settings and would never reach the greeting.
    ReaderJob job = applyJob();
    job.firstReadMayFail = true;
    // With this off, a reader that gave no settings is not sent the "RPOG" start sequence: the job
    // goes straight to the greeting.
    job.startBootLoaderUnread = false;
    job.firmwareFor = [](const std::optional<ReaderSettings>& held) -> const RomImage* {
        return !held || held->version != "2.0" ? &rom() : nullptr;
    };
    return job;
}
// The window's write after the user asked to finish what was begun: no read-back.
ReaderJob writeAllWithoutReadBackJob()
{
    // readBack stays true here. The refusal comes from the callback, so the case shows that a
    // read-back that was planned can still be dropped while the job runs.
    ReaderJob job = writeAllJob();
    job.mayReadBack = [] { return false; };
    return job;
}
ReaderJob flashJob()
{
    // Nothing is read before or after, so the firmware choice gets no held settings and must not
    // depend on them. The lambda returns the image in any case.
    ReaderJob job;
    job.openPause = std::chrono::milliseconds{100};
    job.readFirst = false;
    job.readAfterFirmware = false;
    job.firmwareFor = [](const std::optional<ReaderSettings>&) { return &rom(); };
    return job;
}

using Script = std::vector<std::pair<std::string, std::string>>;

// Joins two conversations into one. The left side is a copy, so shared scripts such as readV1 are
// not changed by it. A braced list cannot be an operand of +, which is why the cases spell out
// Script{...} around single steps.
Script operator+(Script a, const Script& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The full writing, with the step `failing` (the store: 14) answered `answer` instead.
Script writing(int failing = -1, const std::string& answer = {})
{
    // The script ends at the failing step, so whatever the job sent after it would no longer
    // match. writing() gives 15 steps, writing(4) gives the five from ZFMT to ZFMM with the last
    // one answered by silence, and writing(14) gives the full 14 and a store with the chosen
    // answer.
    Script out;
    for (int i = 0; i < int(kWriteAll.size()) && (failing < 0 || i <= failing); ++i)
        out.push_back({kWriteAll[std::size_t(i)].first,
                       i == failing ? answer : kWriteAll[std::size_t(i)].second});
    // A failure at a set command leaves the store out altogether, because the job must not store a
    // half-written set.
    if (failing < 0 || failing == int(kWriteAll.size()))
        out.push_back({kStore.first, failing < 0 ? kStore.second : answer});
    return out;
}

// The last frame has an empty answer even in a good upload, since the short rest is not
// acknowledged. upload() has five steps; upload(1) has four and stops at the second frame, which
// gets no answer.
Script upload(int silentBlock = -1)
{
    Script out{{kStartBootLoader, ""}, {kGreeting, kAck}};
    for (int b = 0; b < 3; ++b) {
        out.push_back({frame(b), b == 2 || b == silentBlock ? "" : kAck});
        if (b == silentBlock)
            break;
    }
    return out;
}

// The set commands as the outcome lists them: the first four letters of each command and whether
// it was acknowledged. acknowledgedUpTo(5, false) gives ZFMT, ZARG, ZFME and ZARE as true and ZFMM
// as false. The count may not exceed 14, as it indexes kWriteAll, and the store never appears in
// the list.
std::vector<SetCommandResult> acknowledgedUpTo(int count, bool lastAcknowledged = true)
{
    std::vector<SetCommandResult> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(
            {kWriteAll[std::size_t(i)].first.substr(0, 4), lastAcknowledged || i + 1 < count});
    return out;
}

// One row of the big table: a plan, the conversation it should have and the outcome expected. The
// defaults describe a job that succeeds with a read alone, so a case names only what departs from
// that. Designated initialisers must follow the order of declaration, so moving a field here means
// reordering it in the cases.
struct Case
{
    // A function and not a finished job, so that each run gets a plan of its own.
    std::function<ReaderJob()> plan{};
    Script script{};
    // Runs inside each wait: a stop, or the line going away.
    std::function<void(FakeAsyncExchange&, const FakeAsyncExchange::Send&)> duringWait{};
    // With None, step and key below are not compared. With another kind both are, so a case that
    // leaves the key out also claims that the failure has an empty key.
    JobFailure::Kind failure = JobFailure::Kind::None;
    JobStep step = JobStep::Open;
    std::string key{};
    Stored stored = Stored::NotAsked;
    std::vector<SetCommandResult> setCommands{};
    // Whether the outcome holds settings from a read-back. This is true as well when they were
    // read but differ from those wanted.
    bool readBack = false;
    std::vector<std::string> differing{};
    int blocksSent = 0;
    int blocksAcknowledged = 0;
    // Zero-based, with -1 for no failed block.
    int failedBlock = -1;
    // No case sets this, so the table checks that a greeting is not reported as answered late,
    // wrong answers included.
    bool greetingAnsweredLate = false;
};

QList<Case>& cases()
{
    // The rows are kept here because a test column carries only the index. The data function fills
    // the list before the first row runs, so a reference into it stays valid during a run.
    static QList<Case> all;
    return all;
}

void addCase(const char* name, Case c)
{
    // The size is taken before the case is added, which makes it the index the case is about to
    // get. Swapping the two lines would shift each row to the case after it.
    QTest::newRow(name) << int(cases().size());
    cases().push_back(std::move(c));
}

// Compares the complete bytes, so the stop falls into the wait of that one command and the steps
// before it run undisturbed.
void stopWhenSent(FakeAsyncExchange& fake, const FakeAsyncExchange::Send& send,
                  const std::string& bytes)
{
    if (send.bytes == bytes)
        fake.stop();
}

} // namespace

// Lets a test column carry a Script. The macro specialises a Qt template and so has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class ReaderJobTest : public QObject
{
    Q_OBJECT
private slots:
    void sendsTodaysBytesAndReportsFacts_data()
    {
        QTest::addColumn<int>("index");
        using K = JobFailure::Kind;
        // Doubles as a wrong read-back further down: it still reports the old no-card text, which
        // a finished write must have replaced.
        const Script readV1{{kRead, zgetReply("1.0")}};
        // What is left of a writing when only the no-card text differs: one set command and the
        // store.
        const Script storeNewNoCard{{"ZNOCGone\\r\\n\r", "ZNOC0\r\n"}, kStore};
        addCase("read", {.plan = readJob, .script = {{kRead, zgetReply("1.0")}}});
        addCase("read not answered", {.plan = readJob,
                                      .script = {{kRead, ""}},
                                      .failure = K::NotAnswered,
                                      .step = JobStep::Read,
                                      .key = "ZGET"});
        // The keys are right but the closing CR LF never comes, so the reply counts as not given
        // instead of being read in part.
        addCase("read: a reply that never ends", {.plan = readJob,
                                                  .script = {{kRead, "ZVER1\tZFMTa"}},
                                                  .failure = K::NotAnswered,
                                                  .step = JobStep::Read,
                                                  .key = "ZGET"});
        // Cards shown to the reader meanwhile: their lines are no reply.
        addCase("read: card lines before the reply",
                {.plan = readJob, .script = {{kRead, "11 22 33 44\r\n" + zgetReply("1.0")}}});
        // Complete lines do not suffice either: neither of these is a settings reply, and the read
        // ends as if the reader had been silent.
        addCase("read: card lines only", {.plan = readJob,
                                          .script = {{kRead, "11 22\r\nNo Card\r\n"}},
                                          .failure = K::NotAnswered,
                                          .step = JobStep::Read,
                                          .key = "ZGET"});
        // The silence is the same as in "read not answered". The state of the port after the wait
        // is what turns the failure from NotAnswered into PortLost.
        addCase("read: port lost during the wait",
                {.plan = readJob,
                 .script = {{kRead, ""}},
                 .duringWait = [](auto& fake, const auto&) { fake.opened = false; },
                 .failure = K::PortLost,
                 .step = JobStep::Read,
                 .key = "ZGET"});
        // The whole path in 17 sends: the read, 14 set commands, the store and the read-back.
        addCase("write all ok",
                {.plan = writeAllJob,
                 .script = readV1 + writing() + Script{{kRead, zgetReply("1.0", kNewNoCard)}},
                 .stored = Stored::Acknowledged,
                 .setCommands = acknowledgedUpTo(14),
                 .readBack = true});
        addCase("write all, the read-back left out", {.plan = writeAllWithoutReadBackJob,
                                                      .script = readV1 + writing(),
                                                      .stored = Stored::Acknowledged,
                                                      .setCommands = acknowledgedUpTo(14)});
        // Index 4 is ZFMM. The outcome lists the four commands before it as acknowledged and ZFMM
        // itself as sent but not acknowledged. CutBefore says that the writing ended before the
        // store was sent.
        addCase("a set command unacknowledged", {.plan = writeAllJob,
                                                 .script = readV1 + writing(4),
                                                 .failure = K::NotAcknowledged,
                                                 .step = JobStep::Write,
                                                 .key = "ZFMM",
                                                 .stored = Stored::CutBefore,
                                                 .setCommands = acknowledgedUpTo(5, false)});
        addCase("the first set command unacknowledged",
                {.plan = writeAllJob,
                 .script = readV1 + writing(0),
                 .failure = K::NotAcknowledged,
                 .step = JobStep::Write,
                 .key = "ZFMT",
                 .stored = Stored::CutBefore,
                 .setCommands = acknowledgedUpTo(1, false)});
        // ZNOC is index 10 and the one command whose acknowledgement ends in CR LF. The answer
        // must match to the last byte, so the CR alone, enough for the other commands, fails here.
        addCase("ZNOC acknowledged with CR alone", {.plan = writeAllJob,
                                                    .script = readV1 + writing(10, "ZNOC0\r"),
                                                    .failure = K::NotAcknowledged,
                                                    .step = JobStep::Write,
                                                    .key = "ZNOC",
                                                    .stored = Stored::CutBefore,
                                                    .setCommands = acknowledgedUpTo(11, false)});
        addCase("ZBOR acknowledged in lower case", {.plan = writeAllJob,
                                                    .script = readV1 + writing(13, "zbor0\r"),
                                                    .failure = K::NotAcknowledged,
                                                    .step = JobStep::Write,
                                                    .key = "ZBOR",
                                                    .stored = Stored::CutBefore,
                                                    .setCommands = acknowledgedUpTo(14, false)});
        // ZWGD is acknowledged with its value, "ZWGD26", and not with the 0 that most other
        // commands get, so a 0 here is a wrong answer.
        addCase("a wrong acknowledgement", {.plan = writeAllJob,
                                            .script = readV1 + writing(11, "ZWGD0\r"),
                                            .failure = K::NotAcknowledged,
                                            .step = JobStep::Write,
                                            .key = "ZWGD",
                                            .stored = Stored::CutBefore,
                                            .setCommands = acknowledgedUpTo(12, false)});
        // The store was sent, so the reader may have stored without its answer arriving. That is
        // why the outcome is Unknown here, where a failed set command gives CutBefore.
        addCase("ZSAV unacknowledged", {.plan = writeAllJob,
                                        .script = readV1 + writing(14),
                                        .failure = K::NotAcknowledged,
                                        .step = JobStep::Store,
                                        .key = "ZSAV",
                                        .stored = Stored::Unknown,
                                        .setCommands = acknowledgedUpTo(14)});
        // Silence after each set command and after the store: the job ends at it, and
        // nothing more is sent.
        for (int step = 0; step <= int(kWriteAll.size()); ++step) {
            const bool store = step == int(kWriteAll.size());
            const std::string key =
                (store ? kStore : kWriteAll[std::size_t(step)]).first.substr(0, 4);
            // The name is a temporary string that lives until addCase returns, and newRow keeps
            // its own copy of the tag. For the store the list holds 14 acknowledged commands; for
            // a set command it ends with that command unacknowledged.
            addCase(("silence for " + key).c_str(),
                    {.plan = writeAllJob,
                     .script = readV1 + writing(step),
                     .failure = K::NotAcknowledged,
                     .step = store ? JobStep::Store : JobStep::Write,
                     .key = key,
                     .stored = store ? Stored::Unknown : Stored::CutBefore,
                     .setCommands =
                         store ? acknowledgedUpTo(step) : acknowledgedUpTo(step + 1, false)});
        }
        // The writing itself went through, so stored stays Acknowledged and the settings read back
        // are kept. The failure names the differing setting in its own list and leaves the key
        // empty.
        addCase("read back differs", {.plan = writeAllJob,
                                      .script = readV1 + writing() + readV1,
                                      .failure = K::ReadBackDiffers,
                                      .step = JobStep::ReadBack,
                                      .stored = Stored::Acknowledged,
                                      .setCommands = acknowledgedUpTo(14),
                                      .readBack = true,
                                      .differing = {"ZNOC"}});
        addCase("read back not answered", {.plan = writeAllJob,
                                           .script = readV1 + writing() + Script{{kRead, ""}},
                                           .failure = K::NotAnswered,
                                           .step = JobStep::ReadBack,
                                           .key = "ZGET",
                                           .stored = Stored::Acknowledged,
                                           .setCommands = acknowledgedUpTo(14)});
        // The script holds the proper acknowledgement, yet the stop during the wait wins: ZFMM is
        // listed as unacknowledged and nothing follows it, not even the store.
        addCase(
            "stop while a set command waits",
            {.plan = writeAllJob,
             .script = readV1 + writing(4, "ZFMM0\r"),
             .duringWait = [](auto& fake, const auto& send) { stopWhenSent(fake, send, "ZFMM\r"); },
             .failure = K::Stopped,
             .step = JobStep::Write,
             .key = "ZFMM",
             .stored = Stored::CutBefore,
             .setCommands = acknowledgedUpTo(5, false)});
        // As with a silent store, the command had already gone out when the stop came, so whether
        // the reader stored stays Unknown.
        addCase(
            "stop while the store waits",
            {.plan = writeAllJob,
             .script = readV1 + writing(14, "ZSAV0\r"),
             .duringWait = [](auto& fake, const auto& send) { stopWhenSent(fake, send, "ZSAV\r"); },
             .failure = K::Stopped,
             .step = JobStep::Store,
             .key = "ZSAV",
             .stored = Stored::Unknown,
             .setCommands = acknowledgedUpTo(14)});
        addCase(
            "stop while reading: nothing is written",
            {.plan = writeAllJob,
             .script = readV1,
             .duringWait = [](auto& fake, const auto& send) { stopWhenSent(fake, send, kRead); },
             .failure = K::Stopped,
             .step = JobStep::Read,
             .key = "ZGET"});
        addCase("port lost during a set command", {.plan = writeAllJob,
                                                   .script = readV1 + writing(2, "ZFME0\r"),
                                                   .duringWait =
                                                       [](auto& fake, const auto& send) {
                                                           if (send.bytes == "ZFME\r")
                                                               fake.opened = false;
                                                       },
                                                   .failure = K::PortLost,
                                                   .step = JobStep::Write,
                                                   .key = "ZFME",
                                                   .stored = Stored::CutBefore,
                                                   .setCommands = acknowledgedUpTo(3, false)});
        addCase("apply: only the setting that differs",
                {.plan = applyJob,
                 .script = Script{{kRead, zgetReply("2.0")}} + storeNewNoCard +
                           Script{{kRead, zgetReply("2.0", kNewNoCard)}},
                 .stored = Stored::Acknowledged,
                 .setCommands = {{"ZNOC", true}},
                 .readBack = true});
        // The list of differing keys is empty, so the set commands, the store and the read-back
        // are left out, although the plan asks for a read-back.
        addCase("apply: a door that matches gets the read alone",
                {.plan = applyJob, .script = {{kRead, zgetReply("2.0", kNewNoCard)}}});
        // Version 1.0 differs from "2.0", so the upload comes first. What to write is then decided
        // from the second read. Three blocks are sent but two acknowledged, because the last one
        // is never answered.
        addCase("apply: firmware, read again, write, store, read back",
                {.plan = applyJob,
                 .script = readV1 + upload() + Script{{kRead, zgetReply("2.0")}} + storeNewNoCard +
                           Script{{kRead, zgetReply("2.0", kNewNoCard)}},
                 .stored = Stored::Acknowledged,
                 .setCommands = {{"ZNOC", true}},
                 .readBack = true,
                 .blocksSent = 3,
                 .blocksAcknowledged = 2});
        // The plan names "2.0" as the version to expect after the upload. The job checks it before
        // writing, so the settings are left untouched although the blocks all went out.
        addCase("apply: the new firmware reports another version",
                {.plan = applyJob,
                 .script = readV1 + upload() + Script{{kRead, zgetReply("1.5")}},
                 .failure = K::OtherVersion,
                 .step = JobStep::ReadAfterFirmware,
                 .blocksSent = 3,
                 .blocksAcknowledged = 2});
        // A silent first read after the upload is asked once more before it would count as a
        // failure. The second answer already has the wanted text, so nothing is written or stored,
        // but the third read still goes out: after an upload there is a read-back even without set
        // commands.
        addCase("apply: the new firmware misses the first question",
                {.plan = applyJob,
                 .script = readV1 + upload() +
                           Script{{kRead, ""},
                                  {kRead, zgetReply("2.0", kNewNoCard)},
                                  {kRead, zgetReply("2.0", kNewNoCard)}},
                 .readBack = true,
                 .blocksSent = 3,
                 .blocksAcknowledged = 2});
        Script greetedUpload = upload();
        greetedUpload.erase(greetedUpload.begin()); // no "RPOG": the boot-loader already runs
        addCase("apply: a reader waiting in its boot-loader is greeted there",
                {.plan = applyFindingBootLoaderJob,
                 .script = Script{{kRead, ""}} + greetedUpload + Script{{kRead, zgetReply("2.0")}} +
                           storeNewNoCard + Script{{kRead, zgetReply("2.0", kNewNoCard)}},
                 .stored = Stored::Acknowledged,
                 .setCommands = {{"ZNOC", true}},
                 .readBack = true,
                 .blocksSent = 3,
                 .blocksAcknowledged = 2});
        // The silent read, six greetings, and a last step that sends no bytes and only waits. The
        // outcome reports the failure of the read and not NoBootLoader, because a reader that
        // answers in neither way gives no sign that a boot-loader is there. Script(6, ...) in
        // round brackets repeats the step six times.
        addCase("apply: no boot-loader answers either: the read's failure",
                {.plan = applyFindingBootLoaderJob,
                 .script = Script{{kRead, ""}} + Script(6, {kGreeting, ""}) + Script{{"", ""}},
                 .failure = K::NotAnswered,
                 .step = JobStep::Read,
                 .key = "ZGET"});
        addCase("flash",
                {.plan = flashJob, .script = upload(), .blocksSent = 3, .blocksAcknowledged = 2});
        // Two blocks went out and one was acknowledged. The failed block is 1, the zero-based
        // number of the second.
        addCase("flash: a block missing", {.plan = flashJob,
                                           .script = upload(1),
                                           .failure = K::BlockNotAcknowledged,
                                           .step = JobStep::Firmware,
                                           .blocksSent = 2,
                                           .blocksAcknowledged = 1,
                                           .failedBlock = 1});
        // Another text than ASK106 acknowledges nothing: the greeting counts as unanswered
        // (not as answered late), a block as unacknowledged.
        {
            // The same six greetings and closing wait as for a silent reader, but with an answer
            // each time. Flash was not preceded by a read, so the failure reported is
            // NoBootLoader.
            Script greetedInVain{{kStartBootLoader, ""}};
            for (int attempt = 0; attempt < 6; ++attempt)
                greetedInVain.push_back({kGreeting, "ASK601"});
            greetedInVain.push_back({"", "ASK601"});
            addCase("flash: greetings answered with another text", {.plan = flashJob,
                                                                    .script = greetedInVain,
                                                                    .failure = K::NoBootLoader,
                                                                    .step = JobStep::Firmware});
        }
        addCase("flash: a block acknowledged with another text",
                {.plan = flashJob,
                 .script = {{kStartBootLoader, ""}, {kGreeting, kAck}, {frame(0), "ASK601"}},
                 .failure = K::BlockNotAcknowledged,
                 .step = JobStep::Firmware,
                 .blocksSent = 1,
                 .failedBlock = 0});
        // The frame gets no answer, as in a missing block, but the stop decides the kind: Stopped
        // and not BlockNotAcknowledged. The block still counts as sent and as the failed one.
        addCase(
            "flash: stop while a block waits",
            {.plan = flashJob,
             .script = upload(0),
             .duringWait = [](auto& fake, const auto& send) { stopWhenSent(fake, send, frame(0)); },
             .failure = K::Stopped,
             .step = JobStep::Firmware,
             .blocksSent = 1,
             .blocksAcknowledged = 0,
             .failedBlock = 0});
    }
    // Runs one case: scripts the far end, runs the job to its end, then compares the conversation
    // first and the outcome after it.
    void sendsTodaysBytesAndReportsFacts()
    {
        QFETCH(int, index);
        const Case& c = cases()[index];
        FakeAsyncExchange fake;
        for (const auto& [bytes, reply] : c.script)
            fake.expect(bytes, reply);
        // The case's hook also wants the fake itself, so it is wrapped. The lambda refers to the
        // local fake and to the stored case, and both outlive the job.
        if (c.duringWait)
            fake.duringWait = [&](const FakeAsyncExchange::Send& send) {
                c.duringWait(fake, send);
            };
        auto task = runReaderJob(fake, c.plan());
        // The fake's waits complete at once: the job has run to its end.
        QVERIFY(task.isReady());
        const ReaderJobOutcome outcome = QCoro::waitFor(task);

        std::vector<std::string> script;
        for (const auto& step : c.script)
            script.push_back(step.first);
        // Compares the complete sequence, so a command left out, added or moved fails the row. The
        // scripted bytes are what must be sent, not merely what may be.
        QCOMPARE(fake.sentBytes(), script);
        QCOMPARE(fake.surprises(), std::vector<std::string>{});
        QCOMPARE(int(outcome.failure.kind), int(c.failure));
        if (c.failure != JobFailure::Kind::None) {
            QCOMPARE(int(outcome.failure.step), int(c.step));
            QCOMPARE(outcome.failure.key, c.key);
        }
        // The enums are compared as int so that a mismatch prints both numbers.
        QCOMPARE(int(outcome.stored), int(c.stored));
        QCOMPARE(outcome.setCommands, c.setCommands);
        QCOMPARE(outcome.readBack.has_value(), c.readBack);
        QCOMPARE(outcome.failure.differingKeys, c.differing);
        QCOMPARE(outcome.firmware.blocksSent, c.blocksSent);
        QCOMPARE(outcome.firmware.blocksAcknowledged, c.blocksAcknowledged);
        QCOMPARE(outcome.firmware.failedBlock, c.failedBlock);
        QCOMPARE(outcome.firmware.greetingAnsweredLate, c.greetingAnsweredLate);
        // Loaded means that the three blocks went out, whatever came later: the case with another
        // version after the upload has loaded true and still fails. Rows without blocks are left
        // unchecked.
        if (c.blocksSent > 0)
            QCOMPARE(outcome.firmware.loaded, c.blocksSent == 3);
    }

    // A stop that comes between two blocks (a front end's stop arrives between awaits)
    // ends the upload at its next await: no further frame is sent, and the outcome counts
    // the blocks that went and were acknowledged.
    void stopBetweenBlocksEndsTheUpload()
    {
        FakeAsyncExchange fake;
        // Ends with the acknowledged first frame, so a second frame would have no scripted step.
        const Script sent{{kStartBootLoader, ""}, {kGreeting, kAck}, {frame(0), kAck}};
        for (const auto& [bytes, reply] : sent)
            fake.expect(bytes, reply);
        ReaderJob plan = flashJob();
        std::vector<int> progress;
        // Called with 0 before the first block and with 1 once that block is acknowledged.
        // Stopping at 1 puts the stop after one wait and before the next. A failed QCOMPARE in
        // here leaves only the lambda; the checks after the run still take place.
        plan.blocks = [&](int done, int blocks) {
            QCOMPARE(blocks, 3);
            progress.push_back(done);
            if (done == 1)
                fake.stop();
        };
        const ReaderJobOutcome outcome = QCoro::waitFor(runReaderJob(fake, std::move(plan)));
        // The outer brackets keep the commas of the braced list from being taken as separators
        // between macro arguments.
        QCOMPARE(fake.sentBytes(),
                 (std::vector<std::string>{sent[0].first, sent[1].first, sent[2].first}));
        QCOMPARE(progress, (std::vector<int>{0, 1}));
        QCOMPARE(int(outcome.failure.kind), int(JobFailure::Kind::Stopped));
        QCOMPARE(int(outcome.failure.step), int(JobStep::Firmware));
        QCOMPARE(outcome.firmware.blocksSent, 1);
        QCOMPARE(outcome.firmware.blocksAcknowledged, 1);
        // The failed block is the second, which was due next but never sent. In the case of a
        // missing block the same number comes with two blocks sent.
        QCOMPARE(outcome.firmware.failedBlock, 1);
        QVERIFY(!outcome.firmware.loaded);
        QVERIFY(!fake.isOpen());
    }

    // The waits and pauses of a full writing: 5 s for each read, 1 s for each set command
    // and the store, and 100 ms before the store.
    void writingKeepsTimeOutsAndPause()
    {
        FakeAsyncExchange fake;
        fake.expect(kRead, zgetReply("1.0"));
        for (const auto& [bytes, reply] : writing())
            fake.expect(bytes, reply);
        fake.expect(kRead, zgetReply("1.0", kNewNoCard));
        const ReaderJobOutcome outcome = QCoro::waitFor(runReaderJob(fake, writeAllJob()));
        QVERIFY(outcome.ok());
        const auto& sends = fake.sends();
        QCOMPARE(sends.front().timeout, std::chrono::milliseconds{5000});
        QCOMPARE(sends.back().timeout, std::chrono::milliseconds{5000});
        // The 17 sends are the read at 0, the set commands at 1 to 14, the store at 15 and the
        // read-back at 16. The loop skips the two reads; up to 14 the command is kWriteAll[i - 1],
        // and 15 falls to the store.
        for (std::size_t i = 1; i + 1 < sends.size(); ++i) {
            QCOMPARE(sends[i].timeout, std::chrono::milliseconds{1000});
            QCOMPARE(sends[i].expected, (i <= kWriteAll.size() ? kWriteAll[i - 1] : kStore).second);
        }
        const auto& events = fake.events();
        QCOMPARE(events.front(), std::string("open 0"));
        const auto store = std::find(events.begin(), events.end(), "send " + kStore.first);
        // Must come before the store is looked at. The step back to its predecessor is in range
        // because the first event was just found to be "open 0".
        QVERIFY(store != events.end());
        QCOMPARE(*(store - 1), std::string("pause 100"));
    }

    // The firmware's conversation: open after 100 ms, the boot-loader started and given
    // its 15 ms, the line restarted and purged before the greeting, the greeting's 50 ms,
    // each block's 2 s, and the port closed after the last.
    void firmwareKeepsItsSteps()
    {
        FakeAsyncExchange fake;
        for (const auto& [bytes, reply] : upload())
            fake.expect(bytes, reply);
        const ReaderJobOutcome outcome = QCoro::waitFor(runReaderJob(fake, flashJob()));
        QVERIFY(outcome.ok());
        // A good run needs a single greeting, so each step appears once. The order matters as much
        // as the contents: the purge has to come after the line is reopened and before the
        // greeting, so that old bytes are not taken for its answer.
        const std::vector<std::string> expected = {"open 100",
                                                   "send " + kStartBootLoader,
                                                   "pause 15",
                                                   "reopen",
                                                   "purge",
                                                   "send " + kGreeting,
                                                   "send " + frame(0),
                                                   "send " + frame(1),
                                                   "send " + frame(2),
                                                   "pause 100",
                                                   "close"};
        QCOMPARE(fake.events(), expected);
        const auto& sends = fake.sends();
        // No answer is awaited to the start sequence, hence a time-out of 0; the 15 ms that follow
        // are a pause of their own.
        QCOMPARE(sends[0].timeout, std::chrono::milliseconds{0});
        QCOMPARE(sends[1].timeout, std::chrono::milliseconds{50});
        // The last frame is sent with the same 2 s as the others although its script has no answer
        // for it.
        for (std::size_t i = 2; i < sends.size(); ++i)
            QCOMPARE(sends[i].timeout, std::chrono::milliseconds{2000});
    }

    // The writing works from the settings it was given: what changes meanwhile (the
    // window's controls, edited while the reader is awaited) does not mix in.
    void settingsChangedDuringTheWaitDoNotMixIn()
    {
        FakeAsyncExchange fake;
        fake.expect(kRead, zgetReply("1.0"));
        for (const auto& [bytes, reply] : writing())
            fake.expect(bytes, reply);
        fake.expect(kRead, zgetReply("1.0", kNewNoCard));
        ReaderSettings window;
        ReaderJob job = writeAllJob();
        // Fills the outer object and builds the choice from it, as a window would. What the first
        // wait changed is overwritten here, so the changes that could mix in are those made from
        // the first set command on.
        job.writeFor = [&window](const ReaderSettings& held) {
            window = withNoCard(held, kNewNoCard);
            return WriteChoice{window, std::nullopt};
        };
        fake.duringWait = [&window](const FakeAsyncExchange::Send&) {
            window.table.formats[1] = "typed meanwhile";
            window.noCard = "changed";
            window.wiegandBits = 58;
            window.byteOrder = "76543210";
        };
        const ReaderJobOutcome outcome = QCoro::waitFor(runReaderJob(fake, job));
        QVERIFY(outcome.ok());
        QCOMPARE(fake.surprises(), std::vector<std::string>{});
        // 14 set commands and three more sends: the first read, the store and the read-back.
        QCOMPARE(fake.sentBytes().size(), kWriteAll.size() + 3);
    }

    // Settings that no command can carry are refused before anything changes the reader.
    void unwritableSettingsSendNothing()
    {
        FakeAsyncExchange fake;
        fake.expect(kRead, zgetReply("1.0"));
        ReaderJob job = writeAllJob();
        job.writeFor = [](const ReaderSettings& held) {
            // A no-card text of 251 characters is more than the command takes. The script offers
            // only the read, so a set command sent before the settings are checked would show up.
            return WriteChoice{withNoCard(held, std::string(251, 'x')), std::nullopt};
        };
        const ReaderJobOutcome outcome = QCoro::waitFor(runReaderJob(fake, job));
        QCOMPARE(int(outcome.failure.kind), int(JobFailure::Kind::SettingsRefused));
        QVERIFY(outcome.failure.writeProblem.has_value());
        QCOMPARE(fake.sentBytes(), std::vector<std::string>{kRead});
        // NotAsked and not CutBefore: the settings were refused before a set command went out, so
        // no writing was cut short.
        QCOMPARE(int(outcome.stored), int(Stored::NotAsked));
    }

    // A job told not to begin (the first Ctrl-C came while it read) changes nothing.
    // The intent is told before the first byte that changes the reader (after the reads
    // alone), naming the settings and the firmware; a firmware whose new settings call for
    // other writes than the first read did gets a second intent before those.
    void writesAheadOfItsFirstChange_data()
    {
        QTest::addColumn<std::function<ReaderJob()>>("plan");
        QTest::addColumn<Script>("script");
        // Per intent: the bytes sent before it, its keys, whether it names a ROM.
        QTest::addColumn<QStringList>("intents");
        const Script storeNewNoCard{{"ZNOCGone\\r\\n\r", "ZNOC0\r\n"}, kStore};
        // The column type is std::function<ReaderJob()>, and a row's value must have exactly that
        // type, so the plain function is wrapped. "1 ZNOC" reads: one send, the first read, came
        // before the intent, which names ZNOC and no ROM.
        QTest::newRow("apply: settings") << std::function(applyJob)
                                         << Script{{kRead, zgetReply("2.0")}} + storeNewNoCard +
                                                Script{{kRead, zgetReply("2.0", kNewNoCard)}}
                                         << QStringList{"1 ZNOC"};
        QTest::newRow("apply: already matching")
            << std::function(applyJob) << Script{{kRead, zgetReply("2.0", kNewNoCard)}}
            << QStringList{};
        // The first read already holds the new text, so the first intent names the ROM and no
        // keys, hence the two spaces. By the second intent seven sends have gone out: the read,
        // the start, the greeting, three frames and the second read. That read shows the old text
        // again, so ZNOC is due.
        QTest::newRow("apply: firmware, then what the new one calls for")
            << std::function(applyJob)
            << Script{{kRead, zgetReply("1.0", kNewNoCard)}} + upload() +
                   Script{{kRead, zgetReply("2.0")}} + storeNewNoCard +
                   Script{{kRead, zgetReply("2.0", kNewNoCard)}}
            << QStringList{"1  ROM", "7 ZNOC"};
        // Nothing is read first, so the intent comes before any byte, and no second one follows as
        // this plan writes no settings.
        QTest::newRow("flash") << std::function(flashJob) << upload() << QStringList{"0  ROM"};
    }
    void writesAheadOfItsFirstChange()
    {
        QFETCH(std::function<ReaderJob()>, plan);
        QFETCH(Script, script);
        QFETCH(QStringList, intents);
        FakeAsyncExchange fake;
        for (const auto& [bytes, reply] : script)
            fake.expect(bytes, reply);
        ReaderJob job = plan();
        QStringList told;
        // A coroutine lambda reaches its captures through the closure object, so the closure, the
        // fake and the list must live until the job has ended. Answering true lets the job go on
        // with the change.
        job.writeAhead = [&](const vantrel::jobs::ChangeIntent& intent) -> QCoro::Task<bool> {
            QStringList keys;
            for (const std::string& key : intent.keys)
                keys << QString::fromStdString(key);
            // Uses the number of sends so far as a clock, which ties each intent to its place in
            // the conversation.
            told << QStringLiteral("%1 %2%3")
                        .arg(fake.sentBytes().size())
                        .arg(keys.join(','), intent.rom ? " ROM" : "");
            co_return true;
        };
        QCoro::waitFor(runReaderJob(fake, job));
        QCOMPARE(fake.surprises(), std::vector<std::string>{});
        QCOMPARE(told, intents);
    }

    // The reader holds version 1.0 and the old text, so both firmware and a setting would be due.
    // The single question comes before either, and a refusal ends the job with the settings from
    // the first read still in the outcome.
    void notBegunChangesNothing()
    {
        FakeAsyncExchange fake;
        fake.expect(kRead, zgetReply("1.0"));
        ReaderJob job = applyJob();
        int asked = 0;
        job.mayBegin = [&asked] {
            ++asked;
            return false;
        };
        const ReaderJobOutcome outcome = QCoro::waitFor(runReaderJob(fake, job));
        QCOMPARE(int(outcome.failure.kind), int(JobFailure::Kind::NotBegun));
        QCOMPARE(asked, 1);
        QCOMPARE(fake.sentBytes(), std::vector<std::string>{kRead});
        QVERIFY(outcome.read.has_value());
    }
};

// Supplies a main with a QCoreApplication and no GUI. The test class is declared in a source file,
// so its moc output has to be included below it.
QTEST_GUILESS_MAIN(ReaderJobTest)
#include "reader_job_test.moc"
