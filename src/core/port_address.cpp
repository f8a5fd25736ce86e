#include "core/port_address.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace vantrel {

namespace {

struct Scheme
{
    std::string_view text;
    NetworkAddress::Protocol protocol;
    bool tls;
};

constexpr Scheme kSchemes[] = {
    {"tcp://", NetworkAddress::Protocol::RawTcp, false},
    {"rfc2217://", NetworkAddress::Protocol::Rfc2217, false},
    {"tls://", NetworkAddress::Protocol::RawTcp, true},
    {"rfc2217+tls://", NetworkAddress::Protocol::Rfc2217, true},
};

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool isHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

} // namespace

std::string NetworkAddress::hostAndPort() const
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string NetworkAddress::scheme() const
{
    for (const Scheme& s : kSchemes) {
        if (s.protocol == protocol && s.tls == tls)
            return std::string(s.text);
    }
    return {};
}

bool isNetworkPortName(std::string_view name)
{
    return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                       [name](const Scheme& s) { return startsWithNoCase(name, s.text); });
}

std::optional<NetworkAddress> parseNetworkPortName(std::string_view name)
{
    NetworkAddress address;
    const auto scheme = std::find_if(std::begin(kSchemes), std::end(kSchemes),
                                     [name](const Scheme& s) { return startsWithNoCase(name, s.text); });
    if (scheme == std::end(kSchemes))
        return std::nullopt;
    address.protocol = scheme->protocol;
    address.tls = scheme->tls;
    name.remove_prefix(scheme->text.size());
    std::string_view host;
    std::string_view port;
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        if (close == std::string_view::npos || close + 1 >= name.size() || name[close + 1] != ':')
            return std::nullopt;
        host = name.substr(1, close - 1);
        port = name.substr(close + 2);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return std::nullopt;
    } else {
        const auto colon = name.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = name.substr(0, colon);
        port = name.substr(colon + 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar))
            return std::nullopt;
    }
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535)
        return std::nullopt;
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(number);
    return address;
}

} // namespace vantrel
