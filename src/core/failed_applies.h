#pragma once
// The doors whose latest apply did not bring them to the site, from the site's record read
// one line at a time: the apply failed ("ok": false), or it was cut off between its intent
// line (written ahead, before the first byte that changes the reader) and its outcome, by a
// power cut, kill -9 or a lost machine. These are the doors "@failed" stands for.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class FailedApplies
{
public:
    // The next line of the record, without its line break. A line that is not an apply's
    // (an audit, a dry run, a line the record's reader would skip) changes nothing.
    void addLine(std::string_view text);
    // The doors, in no particular order.
    std::vector<std::string> doors() const;

private:
    enum class Latest { Succeeded, Failed, Interrupted };
    std::map<std::string, Latest, std::less<>> latest_;
};

} // namespace vantrel
