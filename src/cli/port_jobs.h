#pragma once
// Several readers at once: one serial link per port, each on a thread of its own. A
// link's waits run a local event loop, so each thread has its own event dispatcher and
// no wait is ever shared between ports.

#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel {
class SerialLink;
}

namespace vantrel::cli {

struct PortResult
{
    bool ok = false;
    QString text; // what happened, without the port's name
};

// Runs on the port's own thread with a link created there; the link is closed after it.
using PortJob = std::function<PortResult(SerialLink& link, const QString& port, int index)>;

// Runs `job` on every port at once and prints one line per port, "PORT: text", in the
// order the ports were named, each as soon as the ports before it have finished:
// successes on stdout, failures on stderr. Returns the exit code.
int runOnEveryPort(const QStringList& ports, const PortJob& job);

} // namespace vantrel::cli
