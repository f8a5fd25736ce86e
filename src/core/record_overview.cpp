#include "core/record_overview.h"

#include <algorithm>

namespace vantrel {

void RecordOverview::add(const RecordLine& line)
{
    ++lines_;
    // The tool writes UTC times of one shape, which sort as text; a line of another shape
    // counts for its run but not for the period.
    if (!line.time.empty()) {
        if (firstTime_.empty() || line.time < firstTime_)
            firstTime_ = line.time;
        if (line.time > lastTime_)
            lastTime_ = line.time;
    }
    const RunIdentity& id = line.identity.run;
    // A run id is random, so one never meets a command's name: "\n" keeps them apart.
    const std::string key = id.run.empty() ? "\n" + line.command : id.run;
    auto [at, added] = runs_.try_emplace(key);
    RecordRun& run = at->second;
    if (added) {
        run = {id.run, id.user, id.host, id.version, line.command, line.time, line.time, 0};
    } else {
        if (!line.time.empty() && (run.firstTime.empty() || line.time < run.firstTime))
            run.firstTime = line.time;
        run.lastTime = std::max(run.lastTime, line.time);
    }
    ++run.lines;
}

std::vector<RecordRun> RecordOverview::runs() const
{
    std::vector<RecordRun> out;
    out.reserve(runs_.size());
    for (const auto& [key, run] : runs_)
        out.push_back(run);
    std::stable_sort(out.begin(), out.end(), [](const RecordRun& a, const RecordRun& b) {
        return a.lastTime > b.lastTime;
    });
    return out;
}

} // namespace vantrel
