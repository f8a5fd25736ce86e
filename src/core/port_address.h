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
#include <variant>
#include <vector>

namespace vantrel {

// What ends a device server's scheme: a port name holding it is no serial device.
inline constexpr std::string_view kSchemeMark = "://";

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

// What is wrong with a name meant as a network port; `text` is the part at fault, as typed.
struct NetworkNameProblem
{
    enum class Kind {
        UnknownScheme,     // text: the scheme with its "://" (telnet://)
        NoHost,            // nothing before the port
        BadHost,           // text: the host (a character no host name holds)
        BadIpv6,           // text: what stands between the brackets
        UnclosedBracket,   // "[" without its "]"
        Ipv6NeedsBrackets, // text: the host (an IPv6 address without brackets)
        NoPort,            // no ":PORT" (or nothing after the colon)
        PortNotNumber,     // text: the port as typed
        PortOutOfRange,    // text: the port as typed; it lies outside kFirstPort-kLastPort
        TextAfterPort,     // text: what follows the port (a path, a query)
    };
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 65535;

    Kind kind = Kind::NoHost;
    std::string text;

    bool operator==(const NetworkNameProblem&) const = default;
};

using NetworkNameCheck = std::variant<NetworkAddress, NetworkNameProblem>;

// True when `name` starts with one of the network schemes (in any letter case), whether
// or not the rest is well formed.
bool isNetworkPortName(std::string_view name);

// True when `name` is written as an address with a scheme ("x://..."): no local port is
// named so, so such a name is checked as a network port.
bool looksLikeNetworkPortName(std::string_view name);

// The address of a network port name, or what is wrong with it (an unknown scheme among
// them). Meant for names for which looksLikeNetworkPortName() holds.
NetworkNameCheck checkNetworkPortName(std::string_view name);

// The address of a well-formed network port name; nothing for a local port name or a
// malformed one.
std::optional<NetworkAddress> parseNetworkPortName(std::string_view name);

// An IP address written out ("127.0.0.1", "::ffff:127.0.0.1", "0:0::1") in one form, so
// that two spellings of one address compare equal: an IPv4 address (also one mapped into
// IPv6) as four decimal numbers, any other IPv6 address as eight groups of four small
// hexadecimal digits. Nothing for a name.
std::optional<std::string> canonicalIpAddress(std::string_view host);

// The addresses a hosts file (/etc/hosts) gives `name`, in any letter case, canonical;
// "localhost" is the loopback addresses whatever the file says.
std::vector<std::string> hostsFileAddresses(std::string_view hostsText, std::string_view name);

} // namespace vantrel
