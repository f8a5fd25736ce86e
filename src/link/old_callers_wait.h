#pragma once
// The link's one local event loop. The synchronous exchange (SerialLink) and the front
// ends still on it call a transport's open, restart, purge and close and expect them done
// when the call returns: they wait here, running the thread's event loop until the
// awaitable step has ended. The jobs await the same steps and never come here, so nothing
// under them nests an event loop.

#include <QCoro/QCoroTask>

#include <utility>

namespace vantrel {

template <typename T> T waitForOldCallers(QCoro::Task<T> step)
{
    return QCoro::waitFor(std::move(step));
}

} // namespace vantrel
