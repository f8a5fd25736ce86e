#pragma once
// What the record says of itself for the report's first page: the period its lines cover
// and who ran what (each command run by its run id, user and host), taken a line at a time.

#include "core/site_record.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrel {

struct RecordRun
{
    // Empty for the lines of a writer that kept no run id: those are one entry per command.
    std::string run;
    std::string user;
    std::string host;
    std::string version;
    std::string command;
    std::string firstTime;
    std::string lastTime;
    std::int64_t lines = 0;
    bool operator==(const RecordRun&) const = default;
};

class RecordOverview
{
public:
    void add(const RecordLine& line);

    // The earliest and the latest time of the lines read; empty before the first line.
    const std::string& firstTime() const { return firstTime_; }
    const std::string& lastTime() const { return lastTime_; }
    std::int64_t lines() const { return lines_; }
    // Every run, newest first (by its latest line).
    std::vector<RecordRun> runs() const;

private:
    std::string firstTime_;
    std::string lastTime_;
    std::int64_t lines_ = 0;
    std::map<std::string, RecordRun, std::less<>> runs_;
};

} // namespace vantrel
