#include "core/port_address.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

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
constexpr std::string_view kSchemeEnd = "://";

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool isIpv4(std::string_view text)
{
    const auto parts = split(text, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               return !part.empty() && part.size() <= 3 &&
                      std::all_of(part.begin(), part.end(), isDigit) &&
                      std::stoi(std::string(part)) <= 255;
           });
}

// Eight groups of 1-4 hex digits, one "::" standing for one or more groups of zeros, and
// an IPv4 address in place of the last two groups.
bool isIpv6(std::string_view text)
{
    const auto gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)
        return false;
    const auto groupsIn = [](std::string_view part, bool last, int* count) {
        if (part.empty())
            return true;
        const auto groups = split(part, ':');
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const std::string_view group = groups[i];
            if (last && i + 1 == groups.size() && group.find('.') != std::string_view::npos) {
                if (!isIpv4(group))
                    return false;
                *count += 2;
                continue;
            }
            if (group.empty() || group.size() > 4 ||
                !std::all_of(group.begin(), group.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                }))
                return false;
            ++*count;
        }
        return true;
    };
    int count = 0;
    if (gap == std::string_view::npos)
        return groupsIn(text, true, &count) && count == 8;
    return groupsIn(text.substr(0, gap), false, &count) &&
           groupsIn(text.substr(gap + 2), true, &count) && count < 8;
}

// A name, or an IPv4 address when it is all digits and dots.
bool isHost(std::string_view host)
{
    if (!std::all_of(host.begin(), host.end(), isHostChar))
        return false;
    if (std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; }))
        return isIpv4(host);
    return true;
}

NetworkNameProblem problem(NetworkNameProblem::Kind kind, std::string_view text = {})
{
    return NetworkNameProblem{kind, std::string(text)};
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

bool looksLikeNetworkPortName(std::string_view name)
{
    return name.find(kSchemeEnd) != std::string_view::npos;
}

NetworkNameCheck checkNetworkPortName(std::string_view name)
{
    using Kind = NetworkNameProblem::Kind;
    NetworkAddress address;
    const auto scheme =
        std::find_if(std::begin(kSchemes), std::end(kSchemes),
                     [name](const Scheme& s) { return startsWithNoCase(name, s.text); });
    if (scheme == std::end(kSchemes)) {
        const auto end = name.find(kSchemeEnd);
        return problem(Kind::UnknownScheme, end == std::string_view::npos
                                                ? name
                                                : name.substr(0, end + kSchemeEnd.size()));
    }
    address.protocol = scheme->protocol;
    address.tls = scheme->tls;
    name.remove_prefix(scheme->text.size());

    std::string_view host;
    std::string_view rest; // what follows the host: ":PORT" and anything after it
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        if (close == std::string_view::npos)
            return problem(Kind::UnclosedBracket);
        host = name.substr(1, close - 1);
        if (!isIpv6(host))
            return problem(Kind::BadIpv6, host);
        rest = name.substr(close + 1);
    } else {
        // The host and its port end where a path, a query or a fragment would begin.
        const auto end = std::min(name.find_first_of("/?#"), name.size());
        const std::string_view hostAndPort = name.substr(0, end);
        if (std::count(hostAndPort.begin(), hostAndPort.end(), ':') > 1)
            return problem(Kind::Ipv6NeedsBrackets, hostAndPort);
        const auto colon = hostAndPort.find(':');
        host = hostAndPort.substr(0, colon);
        rest = colon == std::string_view::npos ? name.substr(end) : name.substr(colon);
        if (host.empty())
            return problem(Kind::NoHost);
        if (!isHost(host))
            return problem(Kind::BadHost, host);
    }

    if (rest.empty() || rest.front() != ':' || rest.size() == 1 || rest[1] == '/' ||
        rest[1] == '?' || rest[1] == '#')
        return problem(Kind::NoPort);
    rest.remove_prefix(1);
    const auto portEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view port = rest.substr(0, portEnd);
    const std::string_view after = rest.substr(portEnd);
    if (!std::all_of(port.begin(), port.end(), isDigit))
        return problem(Kind::PortNotNumber, port);
    long number = 0;
    for (const char c : port)
        number = std::min<long>(number * 10 + (c - '0'), NetworkNameProblem::kLastPort + 1L);
    if (number < NetworkNameProblem::kFirstPort || number > NetworkNameProblem::kLastPort)
        return problem(Kind::PortOutOfRange, port);
    if (!after.empty())
        return problem(Kind::TextAfterPort, after);
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(number);
    return address;
}

std::optional<NetworkAddress> parseNetworkPortName(std::string_view name)
{
    if (!isNetworkPortName(name))
        return std::nullopt;
    auto checked = checkNetworkPortName(name);
    if (auto* address = std::get_if<NetworkAddress>(&checked))
        return std::move(*address);
    return std::nullopt;
}

} // namespace vantrel
