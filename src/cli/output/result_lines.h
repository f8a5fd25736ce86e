#pragma once
// The result lines of the commands that work on several readers at once.

#include "cli/output/port_result.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel::cli {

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
