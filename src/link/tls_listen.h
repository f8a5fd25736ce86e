#pragma once
// A TLS open's listening before its hello. A telnet server always speaks first (its
// negotiation) and a TLS server never does, so the open listens for as long as a first
// word could take on this path: twice the round trip measured to this address (by an
// earlier open, or by this connect when slower), at least kTlsSilenceListen. A first
// contact, whose connect a forwarder or an SSH tunnel may have answered itself, listens
// kTlsFirstContactListen. A path slower than kTlsListenLimit allows cannot be told apart
// in time: nothing is sent to it.

#include "core/port_address.h"
#include "link/network_open_times.h"
#include "link/open_stage.h"

#include <QTimer>

#include <chrono>
#include <optional>

namespace vantrel {

// How long a TLS open listens for a server that speaks first, given the round trip known
// to its address and how long this connect took; nothing when the path is too slow to
// tell within kTlsListenLimit.
std::optional<std::chrono::milliseconds>
tlsListenBound(std::optional<std::chrono::milliseconds> knownRoundTrip,
               std::chrono::milliseconds connectTook);

class TlsListen : public OpenStage
{
    Q_OBJECT
public:
    TlsListen(NetworkAddress address, std::chrono::milliseconds connectTook,
              QObject* parent = nullptr);

    // The listening's bound, which the hello's first answer is given as well.
    std::chrono::milliseconds bound() const { return bound_; }

    void heardBytes(const QByteArray& bytes) override;
    void heardClose(const QString& reason) override;

protected:
    void begin() override;
    void halt() override { timer_.stop(); }

private:
    NetworkAddress address_;
    std::chrono::milliseconds connectTook_;
    std::chrono::milliseconds bound_{0};
    QTimer timer_;
};

} // namespace vantrel
