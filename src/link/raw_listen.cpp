/*
 * Runs one timer and ends in success whether the bound passes, telnet is heard or the peer closes;
 * plain bytes do not end it early.
 */
#include "link/raw_listen.h"

namespace vantrel {

RawListen::RawListen(std::chrono::milliseconds bound, QObject* parent)
    : OpenStage(parent), bound_(bound)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { succeed(); });
}

void RawListen::begin()
{
    timer_.start(bound_);
}

void RawListen::heardTelnetOnRaw()
{
    endListening();
}

void RawListen::heardClose(const QString& reason)
{
    (void)reason;
    endListening();
}

void RawListen::endListening()
{
    // Stopped first, so that no later timeout calls succeed() again.
    timer_.stop();
    succeed();
}

} // namespace vantrel
