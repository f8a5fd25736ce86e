/*
 * Checks the text of network port names and brings IP addresses into one comparable spelling. A
 * port name is matched against the scheme table and cut into host, port and remainder; the pieces
 * are tested in turn and the first failure is the one returned. The IPv4 and IPv6 tests serve both
 * the port names and the canonical form, and must accept a text before it is converted, because
 * the conversion relies on their limits. The hosts file search stores addresses in canonical form
 * only.
 */
#include "core/port_address.h"

#include "core/ascii.h"

#include <algorithm>
#include <array>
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

// Each text ends in its only "://", so none is a prefix of another and the order of rows does not
// affect a match. Each pair of protocol and tls occurs once, which lets scheme() find its way back
// from an address to the text. A new row must keep both properties.
constexpr Scheme kSchemes[] = {
    {"tcp://", NetworkAddress::Protocol::RawTcp, false},
    {"rfc2217://", NetworkAddress::Protocol::Rfc2217, false},
    {"tls://", NetworkAddress::Protocol::RawTcp, true},
    {"rfc2217+tls://", NetworkAddress::Protocol::Rfc2217, true},
};
constexpr std::string_view kSchemeEnd = "://";

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The length test comes first because std::equal reads as many characters of text as prefix
    // has.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The cast is needed here and in the other character tests: the C functions are
               // undefined for negative values other than EOF, which a plain char may hold.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool isHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Empty pieces are kept, and there is at least one piece even for empty text. The address tests
// rely on this to refuse doubled or trailing separators: "1..2" has an empty middle piece. The
// pieces are views into text.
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
    // The length and digit tests stand before stoi, which so sees one to three digits and cannot
    // throw.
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
    // Searching on from gap + 1 also catches ":::", where the second match overlaps the first.
    const auto gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)
        return false;
    // Adds the groups of one side of the gap to count. An empty side passes, since "::1" has
    // nothing before its gap. `last` marks the side that ends the address, where alone an IPv4
    // tail may stand; it counts as two groups.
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
    // Host names that pass the check hold no colon, so a colon marks an IPv6 address: "::1" with
    // port 4001 becomes "[::1]:4001".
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
        // With several colons the end of the address is unclear: in "fe80::1:4001" the last number
        // could be a group or a port.
        if (std::count(hostAndPort.begin(), hostAndPort.end(), ':') > 1)
            return problem(Kind::Ipv6NeedsBrackets, hostAndPort);
        const auto colon = hostAndPort.find(':');
        host = hostAndPort.substr(0, colon);
        // Without a colon, rest is empty or starts at the path, and the test below answers NoPort
        // for both. With one, rest keeps what follows the port, so that it can be reported later.
        rest = colon == std::string_view::npos ? name.substr(end) : name.substr(colon);
        if (host.empty())
            return problem(Kind::NoHost);
        if (!isHost(host))
            return problem(Kind::BadHost, host);
    }

    // This also catches stray text after a bracket, as in "[::1]x". Past this point the port has
    // at least one character, which matters because all_of would accept an empty one.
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
    // Held at one above the last port, a long row of digits cannot overflow and still counts as
    // out of range. Leading zeros fall away: "0080" is 80.
    for (const char c : port)
        number = std::min<long>(number * 10 + (c - '0'), NetworkNameProblem::kLastPort + 1L);
    if (number < NetworkNameProblem::kFirstPort || number > NetworkNameProblem::kLastPort)
        return problem(Kind::PortOutOfRange, port);
    // Tested last, so that a fault in the host or the port is named before the text behind them.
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
    // For a malformed name the variant holds the problem, get_if gives null, and the reason is
    // dropped.
    if (auto* address = std::get_if<NetworkAddress>(&checked))
        return std::move(*address);
    return std::nullopt;
}

std::optional<std::string> canonicalIpAddress(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const auto ipv4 = [](std::string_view text) {
        std::string out;
        for (const std::string_view part : split(text, '.'))
            out += (out.empty() ? "" : ".") + std::to_string(std::stoi(std::string(part)));
        return out;
    };
    if (isIpv4(host))
        return ipv4(host);
    if (!isIpv6(host))
        return std::nullopt;
    // Sixteen bytes, the groups before "::" from the front and those after it from the back.
    std::array<std::uint8_t, 16> bytes{};
    // Writes the groups of part into bytes from index `at` on and returns the index after the last
    // byte written. It checks no bounds itself: isIpv6() has already limited the total to sixteen
    // bytes and each group to four hex digits.
    const auto fill = [&](std::string_view part, std::size_t at) {
        if (part.empty())
            return at;
        for (const std::string_view group : split(part, ':')) {
            if (group.find('.') != std::string_view::npos) {
                for (const std::string_view octet : split(group, '.'))
                    bytes[at++] = std::uint8_t(std::stoi(std::string(octet)));
                continue;
            }
            const unsigned value = unsigned(std::stoul(std::string(group), nullptr, 16));
            bytes[at++] = std::uint8_t(value >> 8);
            bytes[at++] = std::uint8_t(value & 0xFF);
        }
        return at;
    };
    const auto gap = host.find("::");
    if (gap == std::string_view::npos) {
        fill(host, 0);
    } else {
        const std::string_view tail = host.substr(gap + 2);
        // fill() writes into bytes alone, so the front is swapped out, which leaves bytes zeroed
        // for the tail. For "1::2:3" frontEnd is 2 and tailEnd is 4: in joined, bytes 0-1 and
        // 12-15 are written and 2-11 stay zero.
        std::array<std::uint8_t, 16> front{};
        const std::size_t frontEnd = fill(host.substr(0, gap), 0);
        std::swap(front, bytes);
        const std::size_t tailEnd = fill(tail, 0);
        std::array<std::uint8_t, 16> joined{};
        std::copy_n(front.begin(), frontEnd, joined.begin());
        std::copy_n(bytes.begin(), tailEnd, joined.end() - std::ptrdiff_t(tailEnd));
        bytes = joined;
    }
    constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(std::begin(kMapped), std::end(kMapped), bytes.begin()))
        return std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." +
               std::to_string(bytes[14]) + "." + std::to_string(bytes[15]);
    std::string out;
    constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            out += ':';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::vector<std::string> hostsFileAddresses(std::string_view hostsText, std::string_view name)
{
    std::vector<std::string> addresses;
    // Text that is no IP address is dropped, and a repeat is stored once even when spelled
    // differently. The list keeps the order of first appearance.
    const auto add = [&addresses](std::string_view address) {
        if (auto canonical = canonicalIpAddress(address);
            canonical &&
            std::find(addresses.begin(), addresses.end(), *canonical) == addresses.end())
            addresses.push_back(std::move(*canonical));
    };
    // The equal sizes turn the prefix test into a match of the whole name, so "box" does not match
    // "box2".
    const auto sameName = [name](std::string_view other) {
        return other.size() == name.size() && startsWithNoCase(other, name);
    };
    // Whatever the file holds, the system answers for localhost itself.
    if (sameName("localhost")) {
        add("127.0.0.1");
        add("::1");
    }
    for (std::string_view line : split(hostsText, '\n')) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> words;
        for (;;) {
            // Counting \r as a blank keeps it off the last name when lines end in CRLF.
            const auto start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            const auto end = std::min(line.find_first_of(" \t\r"), line.size());
            words.push_back(line.substr(0, end));
            line.remove_prefix(end);
        }
        // The first word is the address and is not compared with the name; a line holding nothing
        // else is passed over.
        if (words.size() > 1 && std::any_of(words.begin() + 1, words.end(), sameName))
            add(words.front());
    }
    return addresses;
}

} // namespace vantrel
