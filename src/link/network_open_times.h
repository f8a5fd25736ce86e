#pragma once
// The times a network port's open allows each of its steps.

#include <chrono>

namespace vantrel {

// No answer to a connect within this time is an open failure; a name's lookup shares it.
inline constexpr auto kConnectTimeout = std::chrono::milliseconds{3000};
// How long an RFC 2217 open waits, once the server agreed to the COM-PORT-OPTION, for its
// answer to the baud rate, the round trip it measures; a server that agreed and gives no
// answer is used all the same. A server that does not agree within the connect time-out
// is no RFC 2217 server and is refused.
inline constexpr auto kNegotiationAnswerWait = std::chrono::milliseconds{1000};
// How long a raw open listens for a server that answers with a text and a close (a port
// in use). Telnet negotiation is recognised whenever it comes.
inline constexpr auto kRawOpenListen = std::chrono::milliseconds{100};
// How long the boot-loader's restart retries a server that still holds the connection
// it just lost ("in use").
inline constexpr auto kInUseRetryWindow = std::chrono::milliseconds{1000};
// A TLS open's listening before its hello, and its wait for the hello's first answer (see
// TlsListen): at least kTlsSilenceListen on a path whose round trip is known,
// kTlsFirstContactListen on a first contact, never more than kTlsListenLimit.
inline constexpr auto kTlsSilenceListen = std::chrono::milliseconds{100};
inline constexpr auto kTlsFirstContactListen = std::chrono::milliseconds{1000};
inline constexpr auto kTlsListenLimit = kConnectTimeout;
// A TLS server's first answer to the hello is awaited the listening's bound and this much
// more, a slow device server's signing.
inline constexpr auto kTlsAnswerAllowance = std::chrono::milliseconds{500};

} // namespace vantrel
