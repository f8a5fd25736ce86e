#include "core/record_reading.h"

#include "core/reader_settings.h"

#include <cmath>

namespace vantrel {

namespace {

using nlohmann::ordered_json;
using Fault = RecordLineFault;
using Expected = RecordLineFault::Expected;

Fault fault(Fault::Kind kind, std::string member = {}, Expected expected = Expected::Text,
            std::string value = {})
{
    return {kind, std::move(member), expected, std::move(value)};
}

// Enough of an odd value for its reader to find it in the line.
constexpr std::size_t kShownValueBytes = 40;

std::string shown(const ordered_json& value)
{
    std::string text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    if (text.size() > kShownValueBytes)
        text = text.substr(0, kShownValueBytes) + "...";
    return text;
}

// Reads the members of one line, stopping at the first that is not as the tool writes it.
class LineReader
{
public:
    std::optional<Fault> problem;

    // A text member; absent reads as empty unless `required`.
    std::string text(const ordered_json& o, const char* member, bool required = false)
    {
        const auto it = o.find(member);
        if (it == o.end()) {
            if (required)
                fail(fault(Fault::Kind::MissingMember, member));
            return {};
        }
        if (!it->is_string()) {
            fail(fault(Fault::Kind::WrongType, member, Expected::Text, shown(*it)));
            return {};
        }
        return it->get<std::string>();
    }

    // A text, or null for none.
    std::string textOrNull(const ordered_json& o, const char* member)
    {
        const auto it = o.find(member);
        if (it == o.end() || it->is_null())
            return {};
        if (!it->is_string()) {
            fail(fault(Fault::Kind::WrongType, member, Expected::TextOrNull, shown(*it)));
            return {};
        }
        return it->get<std::string>();
    }

    bool boolean(const ordered_json& o, const char* member)
    {
        const auto it = o.find(member);
        if (it == o.end())
            return false;
        if (!it->is_boolean()) {
            fail(fault(Fault::Kind::WrongType, member, Expected::TrueOrFalse, shown(*it)));
            return false;
        }
        return it->get<bool>();
    }

    std::optional<bool> booleanOrNull(const ordered_json& o, const char* member)
    {
        const auto it = o.find(member);
        if (it == o.end() || it->is_null())
            return std::nullopt;
        if (!it->is_boolean()) {
            fail(fault(Fault::Kind::WrongType, member, Expected::TrueFalseOrNull, shown(*it)));
            return std::nullopt;
        }
        return it->get<bool>();
    }

    // An object, or null (or absent) for none.
    ordered_json objectOrNull(const ordered_json& o, const char* member)
    {
        const auto it = o.find(member);
        if (it == o.end() || it->is_null())
            return nullptr;
        if (!it->is_object()) {
            fail(fault(Fault::Kind::WrongType, member, Expected::Object, shown(*it)));
            return nullptr;
        }
        return *it;
    }

    // The entries of "changes" or "differences", each a setting's key and two values.
    template <typename Entry>
    std::vector<Entry> entries(const ordered_json& o, const char* member, const char* first,
                               const char* second)
    {
        std::vector<Entry> out;
        const auto it = o.find(member);
        if (it == o.end())
            return out;
        if (!it->is_array()) {
            fail(fault(Fault::Kind::WrongType, member, Expected::List, shown(*it)));
            return out;
        }
        for (std::size_t i = 0; i < it->size() && !problem; ++i) {
            const ordered_json& e = (*it)[i];
            const std::string at = std::string(member) + "[" + std::to_string(i) + "]";
            if (!e.is_object()) {
                fail(fault(Fault::Kind::WrongType, at, Expected::Object, shown(e)));
                break;
            }
            const std::string key = text(e, "key", true);
            if (problem) {
                problem->member = at + "." + problem->member;
                break;
            }
            ordered_json a = value(e, key, at, first);
            ordered_json b = value(e, key, at, second);
            out.push_back({key, std::move(a), std::move(b)});
        }
        return out;
    }

    // A text member that holds none of the values the tool writes there.
    void refuse(const char* member, Expected expected, const std::string& value)
    {
        fail(fault(Fault::Kind::WrongType, member, expected, shown(ordered_json(value))));
    }

private:
    void fail(Fault f)
    {
        if (!problem)
            problem = std::move(f);
    }

    // A setting's value as a settings object writes it: a Wiegand type is a bit count the
    // reader can report, anything else a text; null where there is none.
    ordered_json value(const ordered_json& entry, const std::string& key, const std::string& at,
                       const char* member)
    {
        const auto it = entry.find(member);
        if (it == entry.end() || it->is_null())
            return nullptr;
        const std::string where = at + "." + member;
        if (key != kJsonWiegandKey) {
            if (!it->is_string())
                fail(fault(Fault::Kind::WrongType, where, Expected::TextOrNull, shown(*it)));
            return *it;
        }
        if (!it->is_number()) {
            fail(fault(Fault::Kind::WrongType, where, Expected::Number, shown(*it)));
            return nullptr;
        }
        // Taken as a double, so that 1e300 or 26.5 is seen for what it is, never wrapped.
        const double bits = it->get<double>();
        if (!(bits >= 0 && bits <= kMaxReportedWiegandBits) || bits != std::floor(bits)) {
            fail(fault(Fault::Kind::OutOfRange, where, Expected::Number, shown(*it)));
            return nullptr;
        }
        return ordered_json(int(bits));
    }

    static constexpr std::string_view kJsonWiegandKey = "ZWGD";
};

bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

} // namespace

std::variant<RecordLine, RecordLineFault> ReadRecordLine(std::string_view text)
{
    if (text.size() > kMaxRecordLineBytes)
        return fault(Fault::Kind::TooLong);
    const ordered_json o = ordered_json::parse(text, nullptr, false);
    if (o.is_discarded())
        return fault(Fault::Kind::NotJson);
    if (!o.is_object())
        return fault(Fault::Kind::NotAnObject);
    LineReader r;
    RecordLine line;
    line.time = r.text(o, "time", true);
    line.door = r.text(o, "door", true);
    line.command = r.text(o, "command");
    const std::string phase = r.text(o, "phase");
    if (phase == kPhaseIntent)
        line.phase = RecordPhase::Intent;
    else if (!phase.empty() && phase != kPhaseOutcome)
        r.refuse("phase", Expected::Phase, phase);
    line.port = r.text(o, "port");
    line.group = r.text(o, "group");
    line.doorSettings = r.objectOrNull(o, "door_settings");
    line.ok = r.boolean(o, "ok");
    line.result = r.text(o, "result");
    line.matches = r.booleanOrNull(o, "matches");
    line.versionBefore = r.textOrNull(o, "version_before");
    line.versionAfter = r.textOrNull(o, "version_after");
    line.changes = r.entries<RecordChange>(o, "changes", "before", "after");
    line.differences = r.entries<RecordDifference>(o, "differences", "held", "wanted");
    // Absent from lines written before a line named its run and the site's digests.
    RecordIdentity& id = line.identity;
    id.run = {r.textOrNull(o, "run"), r.textOrNull(o, "user"), r.textOrNull(o, "host"),
              r.textOrNull(o, "version")};
    id.siteSha256 = r.textOrNull(o, "site_sha256");
    id.settingsSha256 = r.textOrNull(o, "settings_sha256");
    id.romSha256 = r.textOrNull(o, "rom_sha256");
    const std::string stored = r.textOrNull(o, "stored");
    line.stored = stored.empty() ? RecordStored::NotAsked : RecordStored::Unknown;
    for (const RecordStored known : {RecordStored::Yes, RecordStored::No, RecordStored::Unknown})
        if (stored == StoredText(known))
            line.stored = known;
    if (!stored.empty() && StoredText(line.stored) != stored)
        r.refuse("stored", Expected::Stored, stored);
    line.sending = r.entries<RecordChange>(o, "sending", "before", "after");
    line.firmwareVersion = r.textOrNull(o, "firmware_version");
    if (r.problem)
        return *r.problem;
    return line;
}

bool BeginsAsRecord(std::string_view firstLine)
{
    // The tool writes "time" first: a first write cut short still begins so.
    constexpr std::string_view kOpening = R"({"time":")";
    // A line of a record with an odd member is still a line of a record, the report's to skip.
    const ordered_json o = ordered_json::parse(firstLine, nullptr, false);
    if (!o.is_discarded())
        return o.is_object() && o.contains("time") && o.contains("door");
    return firstLine.substr(0, kOpening.size()) == kOpening;
}

RecordReading::RecordReading(const Site& site, HistoryKeeping keeping)
    : tally_(site), keeping_(std::move(keeping))
{
    for (const SiteDoor& door : site.doors)
        if (keeping_.door.empty() || keeping_.door == door.name)
            histories_.try_emplace(door.name);
}

std::vector<DoorHistoryEntry> RecordReading::history(std::string_view door) const
{
    const auto at = histories_.find(door);
    if (at == histories_.end())
        return {};
    return {at->second.newest.rbegin(), at->second.newest.rend()};
}

std::int64_t RecordReading::historyLines(std::string_view door) const
{
    const auto at = histories_.find(door);
    return at == histories_.end() ? 0 : at->second.count;
}

void RecordReading::addLine(std::string_view text)
{
    ++lineNumber_;
    if (blank(text))
        return;
    auto read = ReadRecordLine(text);
    if (auto* fault = std::get_if<RecordLineFault>(&read))
        return skip(std::move(*fault));
    auto& line = std::get<RecordLine>(read);
    tally_.add(line);
    overview_.add(line);
    const auto at = histories_.find(line.door);
    if (at == histories_.end())
        return;
    DoorLines& lines = at->second;
    ++lines.count;
    if (keeping_.perDoor == 0)
        return;
    if (lines.newest.size() == keeping_.perDoor)
        lines.newest.pop_front();
    lines.newest.push_back({lineNumber_, std::move(line)});
}

void RecordReading::addOverlongLine()
{
    ++lineNumber_;
    skip(fault(RecordLineFault::Kind::TooLong));
}

void RecordReading::skip(RecordLineFault fault)
{
    ++skippedCount_;
    if (skipped_.size() < kNamedSkippedLines)
        skipped_.push_back({lineNumber_, std::move(fault)});
}

} // namespace vantrel
