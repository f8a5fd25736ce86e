#pragma once
// Several readers at once: one serial link per port, each on a thread of its own. A
// link's waits run a local event loop, so each thread has its own event dispatcher and
// no wait is ever shared between ports.

#include "cli/output/port_result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel {
class SerialLink;
}

namespace vantrel::cli {

struct PortResult
{
    PortResult() = default;
    PortResult(bool ok_, QString text_, PortFacts facts_ = {})
        : ok(ok_), text(std::move(text_)), facts(std::move(facts_))
    {
    }

    bool ok = false;
    QString text; // what happened, without the port's name
    PortFacts facts;
};

// Runs on the port's own thread with a link created there; the link is closed after it.
using PortJob = std::function<PortResult(SerialLink& link, const QString& port, int index)>;

// Runs `job` on every port at once. `finished` is called on the calling thread as each
// port ends. Returns every port's result, in the order the ports were named.
std::vector<PortResult> runOnEveryPort(const QStringList& ports, const PortJob& job,
                                       const std::function<void(int index, const PortResult&)>& finished);

// Prints "PORT: text" per port in the order the ports were named, each as soon as the
// ports before it are in: successes on stdout, failures on stderr.
class ResultLines
{
public:
    // `humanOnly`: stdout carries JSON, so every line goes to stderr.
    explicit ResultLines(const QStringList& ports, bool humanOnly = false);
    void add(int index, const PortResult& result);
    // 0 when every port succeeded, else 1.
    int exitCode() const;

private:
    QStringList ports_;
    std::vector<std::optional<PortResult>> results_;
    int printed_ = 0;
    bool allOk_ = true;
    bool humanOnly_ = false;
};

} // namespace vantrel::cli
