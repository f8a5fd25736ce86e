#pragma once
// Several readers at once: one serial link per port, each on a thread of its own. A
// link's waits run a local event loop, so each thread has its own event dispatcher and
// no wait is ever shared between ports.

#include "cli/output/port_result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vantrel {
class SerialLink;
}

namespace vantrel::cli {

// Runs on the port's own thread with a link created there; the link is closed after it.
using PortJob = std::function<PortResult(SerialLink& link, const QString& port, int index)>;

// Descriptors a port's thread must find free before it starts: its event dispatcher's
// wake-up, with room to spare for the port itself.
inline constexpr int kThreadHeadroom = 4;

// A stop for one port's work, callable from any thread: the abort is posted to the link's
// own thread, where its wait runs.
std::function<void()> abortLinkLater(SerialLink& link);

// Runs `job` on every port at once. `finished` is called on the calling thread as each
// port ends. Returns every port's result, in the order the ports were named.
std::vector<PortResult>
runOnEveryPort(const QStringList& ports, const PortJob& job,
               const std::function<void(int index, const PortResult&)>& finished);

} // namespace vantrel::cli
