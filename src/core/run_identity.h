#pragma once
// Who ran a command, where, with which build: one per command run, so that the record's
// lines of two applies at once, or of two technicians, can be told apart.

#include <string>

namespace vantrel {

struct RunIdentity
{
    std::string run;     // random, one per command run: 16 lower-case hexadecimal digits
    std::string user;    // the account the command runs as
    std::string host;    // the machine's host name
    std::string version; // the tool's version
    bool operator==(const RunIdentity&) const = default;
};

} // namespace vantrel
