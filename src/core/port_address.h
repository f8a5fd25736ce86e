#pragma once
// Port names that reach a reader through a serial device server on the network:
// "tcp://HOST:PORT" (raw TCP, the bytes as they are) and "rfc2217://HOST:PORT" (telnet
// with the COM-PORT-OPTION). HOST is a name, an IPv4 address or a bracketed IPv6 address.
// Any other name is a local serial port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct NetworkAddress
{
    enum class Protocol { RawTcp, Rfc2217 };
    Protocol protocol = Protocol::RawTcp;
    std::string host; // without brackets
    std::uint16_t port = 0;

    // HOST:PORT as a technician reads it, with brackets around an IPv6 address.
    std::string hostAndPort() const;
};

// True when `name` starts with one of the network schemes (in any letter case), whether
// or not the rest is well formed.
bool isNetworkPortName(std::string_view name);

// The address of a well-formed network port name; nothing for a local port name or a
// malformed one.
std::optional<NetworkAddress> parseNetworkPortName(std::string_view name);

} // namespace vantrel
