#include "core/site.h"

#include "core/rom_file.h"
#include "core/settings_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

namespace vantrel {

namespace {

constexpr std::string_view kTopMembers[] = {"name", "record", "servers", "groups", "doors"};
constexpr std::string_view kServerMembers[] = {"host", "ca", "pin", "cert", "key"};
constexpr std::string_view kGroupMembers[] = {"settings", "firmware"};
constexpr std::string_view kFirmwareMembers[] = {"rom", "version"};
constexpr std::string_view kDoorMembers[] = {"port", "group"};

constexpr std::string_view kSchemeMark = "://";

SourcePlace placeOf(const toml::source_region& region)
{
    return {int(region.begin.line), int(region.begin.column)};
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A path from the site file: relative ones start in the site file's folder.
std::string fromFolder(const std::string& folder, std::string_view path)
{
    const std::filesystem::path given{std::string(path)};
    if (given.is_absolute() || folder.empty())
        return given.lexically_normal().string();
    return (std::filesystem::path(folder) / given).lexically_normal().string();
}

// A host written as it is reached: an IPv4 address, a bracketed IPv6 address or a name
// with a dot (or "localhost") is taken as written; a single word is a server of the site.
bool isLiteralHost(std::string_view host)
{
    return host.empty() || host.front() == '[' || host.find('.') != std::string_view::npos ||
           lower(host) == "localhost";
}

// "SCHEME://HOST:PORT" taken apart: HOST without brackets. Nothing when the name is not
// of that shape.
struct SplitPort
{
    std::string scheme;
    std::string host;
    std::string port;
    bool bracketed = false;
};

std::optional<SplitPort> splitNetworkName(std::string_view name)
{
    const auto mark = name.find(kSchemeMark);
    if (mark == std::string_view::npos || mark == 0)
        return std::nullopt;
    SplitPort split;
    split.scheme = std::string(name.substr(0, mark));
    std::string_view rest = name.substr(mark + kSchemeMark.size());
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        split.host = std::string(rest.substr(1, close - 1));
        split.bracketed = true;
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        split.host = std::string(rest.substr(0, colon));
        port = rest.substr(colon + 1);
    }
    if (split.host.empty() || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535)
        return std::nullopt;
    split.port = std::string(port);
    return split;
}

std::string joinHost(const std::string& host, const std::string& port)
{
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

// toml++ keeps a table's members sorted by name; a site lists its doors in its own order.
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table)
{
    std::vector<std::pair<const toml::key*, const toml::node*>> members;
    for (auto&& [key, node] : table)
        members.emplace_back(&key, &node);
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        const auto& x = a.first->source().begin;
        const auto& y = b.first->source().begin;
        return std::pair(x.line, x.column) < std::pair(y.line, y.column);
    });
    return members;
}

std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same =
                std::tolower((unsigned char)a[i - 1]) == std::tolower((unsigned char)b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

class SiteReader
{
public:
    SiteReader(const std::string& path, const SiteFiles& files) : files_(files)
    {
        site_.file = path;
        site_.folder = std::filesystem::path(path).parent_path().lexically_normal().string();
    }

    std::variant<Site, std::vector<SiteFault>> read(std::string_view text)
    {
        toml::table root;
        try {
            root = toml::parse(text, site_.file);
        } catch (const toml::parse_error& error) {
            SiteFault fault;
            fault.kind = SiteFault::Kind::Syntax;
            fault.where = placeOf(error.source());
            fault.detail = std::string(error.description());
            return std::vector<SiteFault>{fault};
        }
        checkMembers(root, kTopMembers, "");
        if (const auto name = text_(root, "name", ""))
            site_.name = *name;
        else
            site_.name = std::filesystem::path(site_.file).stem().string();
        if (const auto record = text_(root, "record", ""))
            site_.record = fromFolder(site_.folder, *record);
        else
            site_.record = fromFolder(
                site_.folder, std::filesystem::path(site_.file).stem().string() + "-record.jsonl");
        if (const toml::table* servers = table_(root, "servers", ""))
            for (const auto& [key, node] : inFileOrder(*servers))
                readServer(std::string(key->str()), placeOf(key->source()), *node);
        if (const toml::table* groups = table_(root, "groups", ""))
            for (const auto& [key, node] : inFileOrder(*groups))
                readGroup(std::string(key->str()), placeOf(key->source()), *node);
        const toml::table* doors = table_(root, "doors", "");
        if (doors) {
            for (const auto& [key, node] : inFileOrder(*doors))
                readDoor(std::string(key->str()), placeOf(key->source()), *node);
        } else if (!root.contains("doors")) {
            missing("doors", "", {1, 1});
        }
        checkPorts();
        if (!faults_.empty()) {
            std::stable_sort(faults_.begin(), faults_.end(),
                             [](const SiteFault& a, const SiteFault& b) {
                                 return std::pair(a.where.line, a.where.column) <
                                        std::pair(b.where.line, b.where.column);
                             });
            return faults_;
        }
        return std::move(site_);
    }

private:
    SiteFault& add(SiteFault::Kind kind, SourcePlace where)
    {
        faults_.emplace_back();
        faults_.back().kind = kind;
        faults_.back().where = where;
        return faults_.back();
    }

    void missing(std::string_view member, const std::string& in, SourcePlace where)
    {
        SiteFault& f = add(SiteFault::Kind::MissingMember, where);
        f.member = std::string(member);
        f.name = in;
    }

    template <std::size_t N>
    void checkMembers(const toml::table& table, const std::string_view (&known)[N],
                      const std::string& in)
    {
        for (const auto& [keyOf, node] : inFileOrder(table)) {
            const toml::key& key = *keyOf;
            if (std::find(std::begin(known), std::end(known), key.str()) != std::end(known))
                continue;
            SiteFault& f = add(SiteFault::Kind::UnknownMember, placeOf(key.source()));
            f.member = std::string(key.str());
            f.name = in;
            std::vector<std::string> names(std::begin(known), std::end(known));
            if (const auto near = NearestName(key.str(), names))
                f.nearest = *near;
        }
    }

    // A text member, when present and a text; a fault when present and not a text.
    std::optional<std::string> text_(const toml::table& table, std::string_view member,
                                     const std::string& in)
    {
        const toml::node* node = table.get(member);
        if (!node)
            return std::nullopt;
        if (const auto* value = node->as_string())
            return value->get();
        SiteFault& f = add(SiteFault::Kind::WrongType, placeOf(node->source()));
        f.member = std::string(member);
        f.name = in;
        f.expected = "text";
        return std::nullopt;
    }

    const toml::table* table_(const toml::table& table, std::string_view member,
                              const std::string& in)
    {
        const toml::node* node = table.get(member);
        if (!node)
            return nullptr;
        if (const auto* value = node->as_table())
            return value;
        SiteFault& f = add(SiteFault::Kind::WrongType, placeOf(node->source()));
        f.member = std::string(member);
        f.name = in;
        f.expected = "table";
        return nullptr;
    }

    // A table entry of [servers], [groups] or [doors]: a name that is a table.
    const toml::table* entry(const std::string& name, SourcePlace where, const toml::node& node,
                             std::string_view section)
    {
        if (!IsSiteName(name)) {
            SiteFault& f = add(SiteFault::Kind::BadName, where);
            f.name = name;
            f.member = std::string(section);
        }
        if (const auto* table = node.as_table())
            return table;
        SiteFault& f = add(SiteFault::Kind::WrongType, placeOf(node.source()));
        f.member = name;
        f.name = std::string(section);
        f.expected = "table";
        return nullptr;
    }

    std::string existingFile(const toml::table& table, std::string_view member,
                             const std::string& in)
    {
        const auto given = text_(table, member, in);
        if (!given)
            return {};
        std::string path = fromFolder(site_.folder, *given);
        if (!files_.exists || !files_.exists(path)) {
            SiteFault& f =
                add(SiteFault::Kind::FileUnreadable, placeOf(table.get(member)->source()));
            f.member = std::string(member);
            f.name = in;
            f.path = path;
        }
        return path;
    }

    void readServer(const std::string& name, SourcePlace where, const toml::node& node)
    {
        const toml::table* table = entry(name, where, node, "servers");
        if (!table)
            return;
        checkMembers(*table, kServerMembers, name);
        SiteServer server;
        server.name = name;
        server.where = where;
        if (const auto host = text_(*table, "host", name)) {
            server.host = *host;
            if (server.host.size() > 2 && server.host.front() == '[' && server.host.back() == ']')
                server.host = server.host.substr(1, server.host.size() - 2);
        } else if (!table->contains("host")) {
            missing("host", name, where);
        }
        server.credentials.ca = existingFile(*table, "ca", name);
        server.credentials.cert = existingFile(*table, "cert", name);
        server.credentials.key = existingFile(*table, "key", name);
        if (const auto pin = text_(*table, "pin", name)) {
            server.credentials.pin = *pin;
            constexpr std::string_view prefix = "sha256:";
            const std::string_view hex =
                std::string_view(*pin).substr(std::min(pin->size(), prefix.size()));
            const bool ok = lower(pin->substr(0, prefix.size())) == prefix && hex.size() == 64 &&
                            std::all_of(hex.begin(), hex.end(),
                                        [](char c) { return std::isxdigit((unsigned char)c); });
            if (!ok) {
                SiteFault& f = add(SiteFault::Kind::BadPin, placeOf(table->get("pin")->source()));
                f.name = name;
            }
        }
        for (const auto& [given, partner] : {std::pair{"cert", "key"}, std::pair{"key", "cert"}}) {
            if (table->contains(given) && !table->contains(partner)) {
                SiteFault& f =
                    add(SiteFault::Kind::CredentialsHalf, placeOf(table->get(given)->source()));
                f.name = name;
                f.member = given;
                f.other = partner;
            }
        }
        site_.servers.push_back(std::move(server));
    }

    void readGroup(const std::string& name, SourcePlace where, const toml::node& node)
    {
        const toml::table* table = entry(name, where, node, "groups");
        if (!table)
            return;
        checkMembers(*table, kGroupMembers, name);
        SiteGroup group;
        group.name = name;
        group.where = where;
        if (const auto settings = text_(*table, "settings", name)) {
            group.settingsFile = fromFolder(site_.folder, *settings);
            readSettings(group, placeOf(table->get("settings")->source()));
        } else if (!table->contains("settings")) {
            missing("settings", name, where);
        }
        if (const toml::table* firmware = table_(*table, "firmware", name)) {
            const std::string in = name + ".firmware";
            checkMembers(*firmware, kFirmwareMembers, in);
            SiteFirmware wanted;
            const auto rom = text_(*firmware, "rom", in);
            const auto version = text_(*firmware, "version", in);
            for (const auto member : {"rom", "version"})
                if (!firmware->contains(member))
                    missing(member, in, placeOf(firmware->source()));
            if (rom && version) {
                wanted.rom = fromFolder(site_.folder, *rom);
                wanted.version = *version;
                if (readRom(wanted, placeOf(firmware->get("rom")->source())))
                    group.firmware = std::move(wanted);
            }
        }
        site_.groups.push_back(std::move(group));
    }

    void readSettings(SiteGroup& group, SourcePlace where)
    {
        const auto bytes = files_.read ? files_.read(group.settingsFile) : std::nullopt;
        if (!bytes) {
            SiteFault& f = add(SiteFault::Kind::FileUnreadable, where);
            f.member = "settings";
            f.name = group.name;
            f.path = group.settingsFile;
            return;
        }
        auto read = ReadSettingsFile(*bytes);
        if (const auto* error = std::get_if<SettingsFileError>(&read)) {
            SiteFault& f = add(SiteFault::Kind::SettingsRefused, where);
            f.name = group.name;
            f.path = group.settingsFile;
            f.settingsError = *error;
            return;
        }
        group.settings = std::get<SettingsPatch>(std::move(read));
        // What write would refuse: a value no command may carry, or nothing to write.
        for (const auto& [key, value] : PatchTexts(group.settings)) {
            if (const auto at = ControlByteIn(value)) {
                SiteFault& f = add(SiteFault::Kind::SettingsControl, where);
                f.name = group.name;
                f.path = group.settingsFile;
                f.key = key;
                f.control = value[*at];
                return;
            }
        }
        if (group.settings.empty()) {
            SiteFault& f = add(SiteFault::Kind::SettingsEmpty, where);
            f.name = group.name;
            f.path = group.settingsFile;
        }
    }

    bool readRom(SiteFirmware& firmware, SourcePlace where)
    {
        auto bytes = files_.read ? files_.read(firmware.rom) : std::nullopt;
        if (!bytes) {
            SiteFault& f = add(SiteFault::Kind::FileUnreadable, where);
            f.member = "rom";
            f.path = firmware.rom;
            return false;
        }
        const RomCheck check = planRomImage(*bytes);
        if (!check.ok()) {
            SiteFault& f = add(SiteFault::Kind::RomRefused, where);
            f.path = firmware.rom;
            f.romProblem = check.problem;
            return false;
        }
        firmware.image = std::move(*bytes);
        return true;
    }

    void readDoor(const std::string& name, SourcePlace where, const toml::node& node)
    {
        const toml::table* table = entry(name, where, node, "doors");
        if (!table)
            return;
        checkMembers(*table, kDoorMembers, name);
        SiteDoor door;
        door.name = name;
        door.where = where;
        for (const auto member : {"port", "group"})
            if (!table->contains(member))
                missing(member, name, where);
        if (const auto group = text_(*table, "group", name)) {
            door.group = *group;
            if (!site_.group(*group)) {
                SiteFault& f =
                    add(SiteFault::Kind::UnknownGroup, placeOf(table->get("group")->source()));
                f.name = name;
                f.other = *group;
                if (const auto near = NearestName(*group, groupNames()))
                    f.nearest = *near;
            }
        }
        if (const auto port = text_(*table, "port", name)) {
            door.port = *port;
            resolvePort(door, placeOf(table->get("port")->source()));
        }
        site_.doors.push_back(std::move(door));
    }

    std::vector<std::string> groupNames() const
    {
        std::vector<std::string> names;
        for (const SiteGroup& g : site_.groups)
            names.push_back(g.name);
        return names;
    }

    void resolvePort(SiteDoor& door, SourcePlace where)
    {
        door.resolvedPort = door.port;
        if (door.port.empty() || door.port.find(kSchemeMark) == std::string::npos) {
            if (door.port.empty()) {
                SiteFault& f = add(SiteFault::Kind::BadPort, where);
                f.name = door.name;
                f.detail = door.port;
            }
            portsAt_.push_back({door.name, door.port, where});
            return;
        }
        const auto split = splitNetworkName(door.port);
        if (!split) {
            SiteFault& f = add(SiteFault::Kind::BadPort, where);
            f.name = door.name;
            f.detail = door.port;
            return;
        }
        std::string host = split->host;
        if (!split->bracketed && !isLiteralHost(split->host)) {
            const SiteServer* server = site_.server(split->host);
            if (!server) {
                SiteFault& f = add(SiteFault::Kind::UnknownServer, where);
                f.name = door.name;
                f.other = split->host;
                std::vector<std::string> names;
                for (const SiteServer& s : site_.servers)
                    names.push_back(s.name);
                if (const auto near = NearestName(split->host, names))
                    f.nearest = *near;
                return;
            }
            host = server->host;
            door.server = server->name;
            door.credentials = server->credentials;
        }
        door.resolvedPort = split->scheme + std::string(kSchemeMark) + joinHost(host, split->port);
        // One TCP port is one reader, whatever scheme names it.
        portsAt_.push_back({door.name, "net:" + lower(joinHost(host, split->port)), where});
    }

    void checkPorts()
    {
        std::map<std::string, std::string> taken;
        for (const auto& [door, identity, where] : portsAt_) {
            if (identity.empty())
                continue;
            const auto [it, fresh] = taken.emplace(identity, door);
            if (fresh)
                continue;
            SiteFault& f = add(SiteFault::Kind::PortTakenTwice, where);
            f.name = door;
            f.other = it->second;
            const SiteDoor* later = site_.door(door);
            f.detail = later ? later->resolvedPort : identity;
        }
    }

    struct PortAt
    {
        std::string door;
        std::string identity;
        SourcePlace where;
    };

    const SiteFiles& files_;
    Site site_;
    std::vector<SiteFault> faults_;
    std::vector<PortAt> portsAt_;
};

} // namespace

const SiteDoor* Site::door(std::string_view name) const
{
    const auto it = std::find_if(doors.begin(), doors.end(),
                                 [name](const SiteDoor& d) { return d.name == name; });
    return it == doors.end() ? nullptr : &*it;
}

const SiteGroup* Site::group(std::string_view name) const
{
    const auto it = std::find_if(groups.begin(), groups.end(),
                                 [name](const SiteGroup& g) { return g.name == name; });
    return it == groups.end() ? nullptr : &*it;
}

const SiteServer* Site::server(std::string_view name) const
{
    const auto it = std::find_if(servers.begin(), servers.end(),
                                 [name](const SiteServer& s) { return s.name == name; });
    return it == servers.end() ? nullptr : &*it;
}

const SiteDoor* Site::doorOnPort(std::string_view port) const
{
    const auto it = std::find_if(doors.begin(), doors.end(), [port](const SiteDoor& d) {
        return d.port == port || d.resolvedPort == port;
    });
    return it == doors.end() ? nullptr : &*it;
}

std::variant<Site, std::vector<SiteFault>> ReadSite(std::string_view text, const std::string& path,
                                                    const SiteFiles& files)
{
    return SiteReader(path, files).read(text);
}

bool IsSiteName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

std::optional<std::string> NearestName(std::string_view name,
                                       const std::vector<std::string>& candidates)
{
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        // A name cut short ("lobby" for "lobby-east") is as near as one slip.
        const bool prefix = !name.empty() && candidate.size() > name.size() &&
                            lower(candidate.substr(0, name.size())) == lower(name);
        const std::size_t distance = prefix ? 1 : editDistance(name, candidate);
        const std::size_t allowed =
            std::max<std::size_t>(2, std::max(name.size(), candidate.size()) / 3);
        if (distance > allowed)
            continue;
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::variant<std::vector<SiteTarget>, TargetFault>
ResolveTargets(const Site& site, const std::vector<std::string>& names)
{
    std::vector<SiteTarget> targets;
    std::set<std::string> doorsTaken;
    const auto takeDoor = [&](const SiteDoor& door) {
        if (doorsTaken.insert(door.name).second)
            targets.push_back({door.resolvedPort, &door});
    };
    for (const std::string& name : names) {
        if (name.find('/') != std::string::npos || name.find(kSchemeMark) != std::string::npos) {
            // A port named as it is: still the door's when the site has it.
            if (const SiteDoor* door = site.doorOnPort(name))
                takeDoor(*door);
            else
                targets.push_back({name, nullptr});
            continue;
        }
        if (name == "@all") {
            for (const SiteDoor& door : site.doors)
                takeDoor(door);
            continue;
        }
        if (!name.empty() && name.front() == '@') {
            const std::string groupName = name.substr(1);
            if (!site.group(groupName)) {
                std::vector<std::string> groups{"all"};
                for (const SiteGroup& g : site.groups)
                    groups.push_back(g.name);
                const auto near = NearestName(groupName, groups);
                return TargetFault{TargetFault::Kind::UnknownGroup, name, near ? "@" + *near : ""};
            }
            bool any = false;
            for (const SiteDoor& door : site.doors) {
                if (door.group == groupName) {
                    takeDoor(door);
                    any = true;
                }
            }
            if (!any)
                return TargetFault{TargetFault::Kind::EmptyGroup, name, {}};
            continue;
        }
        if (const SiteDoor* door = site.door(name)) {
            takeDoor(*door);
            continue;
        }
        std::vector<std::string> doors;
        for (const SiteDoor& d : site.doors)
            doors.push_back(d.name);
        auto near = NearestName(name, doors);
        return TargetFault{TargetFault::Kind::UnknownDoor, name, near.value_or("")};
    }
    return targets;
}

std::vector<std::string> SiteCompletionNames(const Site& site)
{
    std::vector<std::string> names;
    for (const SiteDoor& door : site.doors)
        names.push_back(door.name);
    for (const SiteGroup& group : site.groups)
        names.push_back("@" + group.name);
    names.push_back("@all");
    return names;
}

} // namespace vantrel
