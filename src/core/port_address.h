#pragma once
// Port names that reach a reader through a serial device server on the network:
// "tcp://HOST:PORT" (raw TCP, the bytes as they are) and "rfc2217://HOST:PORT" (telnet
// with the COM-PORT-OPTION), and the same two inside TLS: "tls://HOST:PORT" and
// "rfc2217+tls://HOST:PORT". HOST is a name, an IPv4 address or a bracketed IPv6
// address. Any other name is a local serial port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct NetworkAddress
{
    enum class Protocol { RawTcp, Rfc2217 };
    Protocol protocol = Protocol::RawTcp;
    // Inside TLS: the server's certificate is checked before any byte of the reader's.
    bool tls = false;
    std::string host; // without brackets
    std::uint16_t port = 0;

    // HOST:PORT as a technician reads it, with brackets around an IPv6 address.
    std::string hostAndPort() const;
    // The scheme that names this protocol: "tcp://", "rfc2217://", "tls://" or
    // "rfc2217+tls://".
    std::string scheme() const;
};

// True when `name` starts with one of the network schemes (in any letter case), whether
// or not the rest is well formed.
bool isNetworkPortName(std::string_view name);

// The address of a well-formed network port name; nothing for a local port name or a
// malformed one.
std::optional<NetworkAddress> parseNetworkPortName(std::string_view name);

} // namespace vantrel
