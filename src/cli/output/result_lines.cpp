/*
 * Takes results in any order and prints them in the order of the ports, holding back those whose
 * predecessors are still out.
 */
#include "cli/output/result_lines.h"

#include "cli/output/exit_codes.h"
#include "cli/output/lines.h"

namespace vantrel::cli {

ResultLines::ResultLines(const QStringList& ports, bool humanOnly)
    : ports_(ports), results_(std::size_t(ports.size())), humanOnly_(humanOnly)
{
}

void ResultLines::add(int index, const PortResult& result)
{
    results_[std::size_t(index)] = result;
    // If port 2 ends first, nothing is printed; port 0 prints itself, and port 1 then releases
    // both 1 and 2.
    while (printed_ < int(results_.size()) && results_[std::size_t(printed_)]) {
        const PortResult& r = *results_[std::size_t(printed_)];
        printLine(r.ok && !humanOnly_ ? stdout : stderr,
                  ports_[printed_] + QStringLiteral(": ") + r.text);
        allOk_ = allOk_ && r.ok;
        ++printed_;
    }
}

int ResultLines::exitCode() const
{
    return allOk_ ? kExitSuccess : kExitPortFailed;
}

} // namespace vantrel::cli
