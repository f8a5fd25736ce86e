#pragma once
// The site's record read as it is found, whatever it holds: a line written by hand, torn by
// a power cut or by a newer version of the tool is skipped, and the reader is told which
// one and why, instead of the report stopping or taking a wrong value for a true one.
// Lines are handed over one at a time, so that a record of any size is read to its end.

#include "core/record_overview.h"
#include "core/site_record.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

// A line far longer than any the tool writes (a few hundred bytes) is not a record line;
// it is skipped unread.
inline constexpr std::size_t kMaxRecordLineBytes = std::size_t{1} << 20;

// Why a line of the record is not a record line.
struct RecordLineFault
{
    enum class Kind {
        NotJson,
        NotAnObject,
        MissingMember, // `member`, which every record line has
        WrongType,     // `member` is not `expected`
        OutOfRange,    // `member` (a Wiegand type) is `value`, no bit count a reader holds
        TooLong,       // longer than kMaxRecordLineBytes
    };
    enum class Expected { Text, TrueOrFalse, TrueFalseOrNull, TextOrNull, List, Object, Number };
    Kind kind = Kind::NotJson;
    // Where in the line, as a path: "ok", "changes[2].after" (entries counted from 0).
    std::string member;
    Expected expected = Expected::Text;
    std::string value; // as written in the line (cut short when long)
    bool operator==(const RecordLineFault&) const = default;
};

std::variant<RecordLine, RecordLineFault> ReadRecordLine(std::string_view text);

// Whether a file whose first line is `firstLine` is a record: that line is a record line,
// or the beginning of one cut short when the first write was.
bool BeginsAsRecord(std::string_view firstLine);

struct SkippedRecordLine
{
    std::int64_t line = 0; // counted from 1
    RecordLineFault fault;
    bool operator==(const SkippedRecordLine&) const = default;
};

// A line about a door, with its place in the record (counted from 1).
struct DoorHistoryEntry
{
    std::int64_t line = 0;
    RecordLine record;
    bool operator==(const DoorHistoryEntry&) const = default;
};

// Which lines a reading keeps whole for the doors' histories: the newest `perDoor` of each
// door's, or of `door`'s alone when it is given. Only these are held, so that a record of
// any size is read in the room of the doors' histories.
struct HistoryKeeping
{
    std::size_t perDoor = 0;
    std::string door;
};

// A record read line by line into each door's latest state, the record's overview and the
// doors' histories; the lines it could not use are kept by number (the first
// kNamedSkippedLines of them, and how many there were in all).
class RecordReading
{
public:
    static constexpr std::size_t kNamedSkippedLines = 100;

    explicit RecordReading(const Site& site, HistoryKeeping keeping = {});
    // The next line, without its line break. A line of blanks only holds nothing to skip.
    void addLine(std::string_view text);
    // The next line is longer than kMaxRecordLineBytes, and was not kept.
    void addOverlongLine();

    std::vector<DoorState> states() const { return tally_.states(); }
    const RecordOverview& overview() const { return overview_; }
    // The door's lines that were kept, newest first.
    std::vector<DoorHistoryEntry> history(std::string_view door) const;
    // How many lines about the door the record holds, kept or not.
    std::int64_t historyLines(std::string_view door) const;
    const std::vector<SkippedRecordLine>& skipped() const { return skipped_; }
    std::int64_t skippedCount() const { return skippedCount_; }

private:
    void skip(RecordLineFault fault);

    struct DoorLines
    {
        std::deque<DoorHistoryEntry> newest;
        std::int64_t count = 0;
    };

    DoorStateTally tally_;
    RecordOverview overview_;
    HistoryKeeping keeping_;
    std::map<std::string, DoorLines, std::less<>> histories_;
    std::int64_t lineNumber_ = 0;
    std::vector<SkippedRecordLine> skipped_;
    std::int64_t skippedCount_ = 0;
};

} // namespace vantrel
