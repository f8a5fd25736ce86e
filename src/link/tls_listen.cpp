/*
 * Decides whether a connected server stays silent long enough to be sent a TLS hello. Starting the
 * stage computes a bound and runs one timer: silence until it fires is success, while earlier
 * bytes or a close stop the timer and end the stage as a failure. A path too slow to judge fails
 * at once, with no timer started.
 */
#include "link/tls_listen.h"

#include "link/listen_refusal.h"
#include "link/round_trips.h"

#include <algorithm>
#include <string_view>

namespace vantrel {

std::optional<std::chrono::milliseconds>
tlsListenBound(std::optional<std::chrono::milliseconds> knownRoundTrip,
               std::chrono::milliseconds connectTook)
{
    // A known round trip is doubled after taking the slower of it and this connect: 300 ms known
    // and a 450 ms connect give 900 ms, or kTlsSilenceListen if that is longer.
    const std::chrono::milliseconds bound =
        knownRoundTrip ? std::max(kTlsSilenceListen, 2 * std::max(*knownRoundTrip, connectTook))
                       : std::max(kTlsFirstContactListen, 2 * connectTook);
    if (bound > kTlsListenLimit)
        return std::nullopt;
    return bound;
}

TlsListen::TlsListen(NetworkAddress address, std::chrono::milliseconds connectTook, QObject* parent)
    : OpenStage(parent), address_(std::move(address)), connectTook_(connectTook)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { succeed(); });
}

void TlsListen::begin()
{
    const auto known = knownRoundTrip(address_.hostAndPort());
    const auto bound = tlsListenBound(known, connectTook_);
    if (!bound) {
        PortOpenFailure failure;
        failure.cause = PortOpenFailure::Cause::TlsUndecidable;
        // The slower figure is reported, the same one the bound was computed from.
        failure.roundTrip = std::max(known.value_or(connectTook_), connectTook_);
        fail(failure);
        return;
    }
    bound_ = *bound;
    timer_.start(bound_);
}

// A server that spoke first is no TLS server: a telnet server is named rfc2217://, any
// other by its plain name, with its words.
void TlsListen::heardBytes(const QByteArray& bytes)
{
    // Empty input is no first word, so the timer keeps running.
    if (hasEnded() || bytes.isEmpty())
        return;
    timer_.stop();
    const bool telnet = telnet::opensWithNegotiation(
        std::string_view(bytes.constData(), std::size_t(bytes.size())));
    PortOpenFailure failure;
    failure.cause = PortOpenFailure::Cause::TlsNotSpoken;
    failure.suggestedName = telnet
                                ? nameWithScheme(address_, NetworkAddress::Protocol::Rfc2217, false)
                                : nameWithScheme(address_, address_.protocol, false);
    failure.serverText = telnet ? QString() : printableServerText(bytes.left(kOpenTextLimit));
    fail(failure);
}

void TlsListen::heardClose(const QString& reason)
{
    if (hasEnded())
        return;
    timer_.stop();
    fail(PortOpenFailure::Cause::ServerClosed, reason);
}

} // namespace vantrel
