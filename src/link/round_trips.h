#pragma once
// Round trips measured in this process to each HOST:PORT (a TLS handshake, an RFC 2217
// negotiation): what a later TLS open to it listens by. Per HOST:PORT, not per host: a
// local ser2net and an SSH tunnel may share a host. Ports of one program open on several
// threads.

#include <chrono>
#include <optional>
#include <string>

namespace vantrel {

std::optional<std::chrono::milliseconds> knownRoundTrip(const std::string& hostAndPort);
void rememberRoundTrip(const std::string& hostAndPort, std::chrono::milliseconds roundTrip);

} // namespace vantrel
