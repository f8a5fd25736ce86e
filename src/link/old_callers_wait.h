#pragma once
// The transports' one local event loop. The synchronous exchange (SerialLink, whose own
// waits are its own) and the front ends still on it call a transport's open, restart,
// purge and close and expect them done when the call returns: they wait here, running the
// thread's event loop until the awaitable step has ended. The jobs await the same steps
// (and close in the background) and never come here, so nothing under them nests an
// event loop.

#include <QCoro/QCoroTask>

#include <utility>

namespace vantrel {

template <typename T> T waitForOldCallers(QCoro::Task<T> step)
{
    return QCoro::waitFor(std::move(step));
}

} // namespace vantrel
