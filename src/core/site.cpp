#include "core/site.h"

#include "core/port_address.h"
#include "core/rom_file.h"
#include "core/setting_keys.h"
#include "core/settings_file.h"
#include "core/tls_credentials.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace vantrel {

namespace {

constexpr std::string_view kTopMembers[] = {"name",    "record", "include", "apply",
                                            "servers", "groups", "doors"};
// What only the site file itself may say: the site has one name, one record and one way
// of rolling a change out.
constexpr std::string_view kTopFileOnlyMembers[] = {"name", "record", "apply"};
constexpr std::string_view kApplyMembers[] = {"batch", "max_failures"};
constexpr std::string_view kServerMembers[] = {"host", "ca", "pin", "cert", "key"};
constexpr std::string_view kGroupMembers[] = {"settings", "firmware"};
constexpr std::string_view kFirmwareMembers[] = {"rom", "version", "downgrade"};
constexpr std::string_view kDoorMembers[] = {"port", "group", "set"};

std::string lower(std::string_view text)
{
    std::string out(text);
    // The byte goes in as unsigned char because std::tolower is undefined for negative values,
    // which a signed char gives for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A path from the site file: relative ones start in the site file's folder.
std::string fromFolder(const std::string& folder, std::string_view path)
{
    const std::filesystem::path given{std::string(path)};
    // With an empty folder, as for a site file named without one, the path stays relative to the
    // working directory. The tidying is purely textual and touches no disk: "../pty/d14" from
    // "/srv/site" becomes "/srv/pty/d14".
    if (given.is_absolute() || folder.empty())
        return given.lexically_normal().string();
    return (std::filesystem::path(folder) / given).lexically_normal().string();
}

// A host written as it is reached: an IPv4 address, a bracketed IPv6 address or a name
// with a dot (or "localhost") is taken as written; a single word is a server of the site.
bool isLiteralHost(std::string_view host)
{
    return host.empty() || host.front() == '[' ||
           host.find_first_of(".:") != std::string_view::npos || lower(host) == "localhost";
}

// Expects the host without brackets and adds them when it holds a colon, so that the port's colon
// stays distinct: "fd00::5" and "502" give "[fd00::5]:502".
std::string joinHost(const std::string& host, const std::string& port)
{
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

// toml++ keeps a table's members sorted by name; a site lists its doors in its own order.
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table)
{
    // The pointers borrow from the table, so the result may be used only while the table lives and
    // is not changed.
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

// A TOML value as the JSON reader gives its like, for the readers of JSON objects: a date or
// a time, which JSON has not, becomes null, which no setting takes.
nlohmann::json jsonOf(const toml::node& node)
{
    if (const auto* table = node.as_table()) {
        nlohmann::json object = nlohmann::json::object();
        for (auto&& [key, value] : *table)
            object[std::string(key.str())] = jsonOf(value);
        return object;
    }
    if (const auto* array = node.as_array()) {
        nlohmann::json list = nlohmann::json::array();
        for (const toml::node& value : *array)
            list.push_back(jsonOf(value));
        return list;
    }
    if (const auto* text = node.as_string())
        return text->get();
    if (const auto* integer = node.as_integer())
        return integer->get();
    if (const auto* number = node.as_floating_point())
        return number->get();
    if (const auto* flag = node.as_boolean())
        return flag->get();
    return nullptr;
}

const toml::key* keyIn(const toml::table& table, std::string_view name)
{
    for (auto&& [key, value] : table)
        if (key.str() == name)
            return &key;
    return nullptr;
}

// The member of a settings object that holds the setting `key`, as a refusal of its value
// names it: "formats" with the family's entry and name, "no_card", "byte_order".
SettingsFileError memberHolding(std::string_view key)
{
    SettingsFileError at;
    const SettingKeyMeaning meaning = MeaningOfKey(key);
    switch (meaning.kind) {
    case SettingKeyMeaning::Kind::Format:
    case SettingKeyMeaning::Kind::Arguments:
        at.member =
            std::string(meaning.kind == SettingKeyMeaning::Kind::Format ? kCfgFormatsMember
                                                                        : kCfgArgumentsMember);
        at.entry = meaning.family;
        at.family = std::string(kFamilyNames[std::size_t(meaning.family)]);
        break;
    case SettingKeyMeaning::Kind::NoCard:
        at.member = std::string(kCfgNoCardMember);
        break;
    case SettingKeyMeaning::Kind::ByteOrder:
        at.member = std::string(kJsonByteOrder);
        break;
    default:
        break;
    }
    return at;
}

// Edits that turn one name into the other (optimal string alignment): a letter added,
// dropped or changed, or two neighbouring letters swapped ("gw-tsl" for "gw-tls"), the
// commonest slip of quick fingers.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    };
    // d[i][j] is the distance between the first i letters of a and the first j of b. Row and
    // column zero stand for an empty side, where the other side's letters are all added or
    // dropped.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // The last two letters of each side are the same pair crossed over. For "gw-tsl" and
            // "gw-tls" this gives d[4][4] + 1 = 1, where changing both letters would cost 2.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// Where the text first nests deeper than kSiteNestingLimit, looked at before the TOML
// reader is given it: its recursion would exhaust the stack long before it said so. Depth
// is counted as the TOML reader nests its tables: a table header's keys, a key's dotted
// parts, then each inline table or array inside a value. Strings and comments are stepped
// over; anything else that is not TOML is left to the reader to name.
std::optional<SourcePlace> deeperThanAllowed(std::string_view text)
{
    // An inline table or array not yet closed. The stack of these tells whether a comma or a
    // closing bracket leads back to a key or to a value.
    struct Open
    {
        char bracket; // '{' or '['
        int depth;    // of the table or array it opens
    };
    std::vector<Open> open;
    // Zero until the first header, since keys above it belong to the root table. With it, a plain
    // "a = 1" at the top has a value of depth 1.
    int headerDepth = 0;
    bool inKey = true; // a key is expected (or being read), else a value
    int keyDepth = 0;  // the current key's depth so far
    int line = 1;
    int column = 0;
    std::size_t i = 0;
    const auto at = [&]() { return SourcePlace{line, column + 1}; };
    // Advances over one byte, counting columns in characters, not bytes.
    const auto step = [&]() {
        // UTF-8 continuation bytes have 10 as their top two bits and do not move the column, so a
        // two-byte letter counts once.
        const unsigned char c = static_cast<unsigned char>(text[i++]);
        if (c == '\n') {
            ++line;
            column = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    };
    const auto skipString = [&]() {
        const char quote = text[i];
        // An empty string is two quotes and not three, so it takes the single-quote route and is
        // closed by the very next byte.
        const bool multiline = text.substr(i, 3) == std::string(3, quote);
        for (int k = 0; k < (multiline ? 3 : 1); ++k)
            step();
        while (i < text.size()) {
            // Only double-quoted strings have escapes. The escaped byte is skipped along with the
            // backslash so that \" does not end the string; in a single-quoted string a backslash
            // is an ordinary character.
            if (quote == '"' && text[i] == '\\' && i + 1 < text.size()) {
                step();
                step();
                continue;
            }
            if (multiline ? text.substr(i, 3) == std::string(3, quote) : text[i] == quote) {
                for (int k = 0; k < (multiline ? 3 : 1); ++k)
                    step();
                return;
            }
            // An unclosed one-line string ends at the line break, which is left unread so that the
            // main loop can start a new key there.
            if (!multiline && text[i] == '\n')
                return;
            step();
        }
    };
    // The depth a key's table stands at: the header's, or the inline table's it is in.
    const auto tableDepth = [&]() { return open.empty() ? headerDepth : open.back().depth; };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            skipString();
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n')
                step();
            continue;
        }
        // Outside brackets a line break ends the value and the next line starts with a key. Inside
        // an open array it does not, because arrays may run over several lines.
        if (c == '\n' && open.empty()) {
            inKey = true;
            keyDepth = 0;
        }
        if (inKey && open.empty() && c == '[' && keyDepth == 0) {
            // A table header: [a.b.c] or [[a.b.c]], one level for each of its keys.
            int depth = 1;
            step();
            // The second bracket of [[a]] is stepped over here like any other byte. The loop stops
            // at the first closing bracket, and what remains is passed over as key text until the
            // line ends.
            while (i < text.size() && text[i] != ']' && text[i] != '\n') {
                if (text[i] == '"' || text[i] == '\'') {
                    skipString();
                    continue;
                }
                if (text[i] == '.' && ++depth > kSiteNestingLimit)
                    return at();
                step();
            }
            headerDepth = depth;
            continue;
        }
        if (inKey) {
            // Dots count only while a key is read, so the one in 1.5 adds nothing. The final + 1
            // is for the key's last part, which no dot follows.
            if (c == '.' && tableDepth() + ++keyDepth + 1 > kSiteNestingLimit)
                return at();
            if (c == '=') {
                inKey = false;
                // From here keyDepth changes meaning, from dots seen to the depth of the value.
                // Under [a.b], "c.d = 1" has one dot, so it becomes 1 + 2 + 1 = 4.
                keyDepth += tableDepth() + 1;
            } else if (c == '}' && !open.empty()) {
                open.pop_back(); // an empty inline table
                inKey = open.empty() || open.back().bracket == '{';
                keyDepth = 0;
            }
            step();
            continue;
        }
        // In a value: keyDepth is the depth of the value being read.
        if (c == '{' || c == '[') {
            // Tested before the push, so the place returned is that of the bracket that goes too
            // deep, and the stack never holds more levels than the limit allows.
            if (keyDepth + 1 > kSiteNestingLimit)
                return at();
            open.push_back({c, keyDepth});
            if (c == '{') {
                inKey = true;
                keyDepth = 0;
            } else {
                // The elements of an array stand one level below the array itself.
                keyDepth += 1;
            }
        } else if ((c == '}' || c == ']') && !open.empty()) {
            open.pop_back();
            // Back in an array, the depth is again that of its elements. In "x = [[1], [2]]" at
            // the root, the outer array is at 1 and both inner ones at 2, so the first closing
            // bracket restores 1 + 1 = 2.
            keyDepth = open.empty() ? 0 : open.back().depth + (open.back().bracket == '[');
        } else if (c == ',' && !open.empty()) {
            // After a comma an inline table expects another key, while an array expects another
            // value at the same depth as the one before.
            if (open.back().bracket == '{') {
                inKey = true;
                keyDepth = 0;
            } else {
                keyDepth = open.back().depth + 1;
            }
        }
        step();
    }
    return std::nullopt;
}

class SiteReader
{
public:
    // Keeps a reference to files, not a copy, so the caller's object must outlive the reader. A
    // path without a folder leaves site_.folder empty.
    SiteReader(const std::string& path, const SiteFiles& files) : files_(files)
    {
        site_.file = path;
        site_.folder = std::filesystem::path(path).parent_path().lexically_normal().string();
    }

    std::variant<Site, std::vector<SiteFault>> read(std::string_view text)
    {
        site_.sources.push_back({site_.file, std::string(text)});
        readIdentities_.insert(identityOf(site_.file));
        totalBytes_ = text.size();
        loadFile(std::string(text), site_.file, {}, {identityOf(site_.file)}, {site_.file});
        // A file that is no site file leaves the rest unchecked: its doors' groups and
        // servers would only be faults that are not there.
        if (!faults_.empty())
            return sortedFaults();
        bool anyDoors = false;
        for (const ParsedFile& file : parsed_) {
            enter(file);
            checkMembers(file.root, kTopMembers, "");
            if (!file.place.empty())
                for (const std::string_view member : kTopFileOnlyMembers)
                    if (const toml::node* node = file.root.get(member))
                        add(SiteFault::Kind::TopFileOnly, placeOf(node->source())).member =
                            std::string(member);
            anyDoors = anyDoors || file.root.contains("doors");
        }
        const toml::table& root = parsed_.front().root;
        enter(parsed_.front());
        site_.sha256 = siteDigest();
        if (const auto name = text_(root, "name", ""))
            site_.name = *name;
        else
            site_.name = std::filesystem::path(site_.file).stem().string();
        if (const auto record = text_(root, "record", "")) {
            site_.record = fromFolder(site_.folder, *record);
            site_.recordWhere = placeOf(root.get("record")->source());
        } else
            site_.record = fromFolder(
                site_.folder, std::filesystem::path(site_.file).stem().string() + "-record.jsonl");
        if (const toml::table* apply = table_(root, "apply", ""))
            readApplyDefaults(*apply);
        // Servers and groups of every file first: a door may name one from any file.
        for (const ParsedFile& file : parsed_) {
            enter(file);
            if (const toml::table* servers = table_(file.root, "servers", ""))
                for (const auto& [key, node] : inFileOrder(*servers))
                    readServer(std::string(key->str()), placeOf(key->source()), *node);
        }
        for (const ParsedFile& file : parsed_) {
            enter(file);
            if (const toml::table* groups = table_(file.root, "groups", ""))
                for (const auto& [key, node] : inFileOrder(*groups))
                    readGroup(std::string(key->str()), placeOf(key->source()), *node);
        }
        for (const ParsedFile& file : parsed_) {
            enter(file);
            if (const toml::table* doors = table_(file.root, "doors", ""))
                for (const auto& [key, node] : inFileOrder(*doors))
                    readDoor(std::string(key->str()), placeOf(key->source()), *node);
        }
        enter(parsed_.front());
        if (!anyDoors)
            missing("doors", "", {1, 1});
        checkPorts();
        if (!faults_.empty())
            return sortedFaults();
        return std::move(site_);
    }

private:
    // One site file, read and taken for TOML: its name as places give it ("" for the site
    // file itself) and the folder its relative paths start in.
    struct ParsedFile
    {
        std::string place;
        std::string folder;
        toml::table root;
    };

    SourcePlace placeOf(const toml::source_region& region) const
    {
        return {int(region.begin.line), int(region.begin.column), place_};
    }

    void enter(const ParsedFile& file)
    {
        place_ = file.place;
        folder_ = file.folder;
    }

    std::string identityOf(const std::string& path) const
    {
        std::string identity = files_.identity ? files_.identity(path) : std::string();
        return identity.empty() ? path : identity;
    }

    // Reads one site file and, depth first, the files it includes. `chain` holds what each
    // file on the way from the site file is (identityOf), `names` their paths.
    void loadFile(const std::string& text, const std::string& path, const std::string& place,
                  const std::vector<std::string>& chain, const std::vector<std::string>& names)
    {
        place_ = place;
        if (const auto deeper = deeperThanAllowed(text)) {
            SourcePlace where = *deeper;
            where.file = place;
            add(SiteFault::Kind::TooDeep, where);
            return;
        }
        ParsedFile file;
        file.place = place;
        file.folder = std::filesystem::path(path).parent_path().lexically_normal().string();
        try {
            file.root = toml::parse(text, path);
        } catch (const toml::parse_error& error) {
            SiteFault& f = add(SiteFault::Kind::Syntax, placeOf(error.source()));
            f.detail = std::string(error.description());
            return;
        }
        parsed_.push_back(std::move(file));
        const ParsedFile& parsed = parsed_.back();
        const toml::node* include = parsed.root.get("include");
        if (!include)
            return;
        const toml::array* entries = include->as_array();
        if (!entries) {
            SiteFault& f = add(SiteFault::Kind::WrongType, placeOf(include->source()));
            f.member = "include";
            f.expected = "list of texts";
            return;
        }
        for (const toml::node& entry : *entries) {
            enter(parsed);
            const auto* given = entry.as_string();
            if (!given) {
                SiteFault& f = add(SiteFault::Kind::WrongType, placeOf(entry.source()));
                f.member = "include";
                f.expected = "text";
                continue;
            }
            const SourcePlace where = placeOf(entry.source());
            const std::string wanted = fromFolder(parsed.folder, given->get());
            if (!IsShellPattern(given->get())) {
                includeFile(wanted, given->get(), where, chain, names);
                continue;
            }
            const std::vector<std::string> matched = filesMatching(wanted);
            if (matched.empty()) {
                SiteFault& f = add(SiteFault::Kind::IncludeRefused, where);
                f.include = SiteFault::Include::NoMatch;
                f.detail = given->get();
                f.path = wanted;
            }
            for (const std::string& path : matched) {
                // "*.toml" beside the site file matches the site file too: a pattern takes
                // no file it is written in or included from, where a name would be a loop.
                if (std::find(chain.begin(), chain.end(), identityOf(path)) != chain.end())
                    continue;
                enter(parsed);
                includeFile(path, given->get(), where, chain, names);
            }
        }
    }

    void includeFile(const std::string& path, const std::string& given, const SourcePlace& where,
                     std::vector<std::string> chain, std::vector<std::string> names)
    {
        const auto refuse = [&](SiteFault::Include why) -> SiteFault& {
            SiteFault& f = add(SiteFault::Kind::IncludeRefused, where);
            f.include = why;
            f.detail = given;
            f.path = path;
            return f;
        };
        const std::string identity = identityOf(path);
        if (std::find(chain.begin(), chain.end(), identity) != chain.end()) {
            names.push_back(path);
            refuse(SiteFault::Include::Loop).chain = std::move(names);
            return;
        }
        // Reached twice without a loop (two wings including one file of servers): once is
        // enough, and its names are not taken twice.
        if (readIdentities_.count(identity))
            return;
        if (tooManyFiles_)
            return;
        if (readIdentities_.size() >= kMaxSiteFiles) {
            tooManyFiles_ = true;
            refuse(SiteFault::Include::TooManyFiles);
            return;
        }
        if (int(chain.size()) >= kSiteIncludeDepthLimit) {
            refuse(SiteFault::Include::TooDeep);
            return;
        }
        auto text = files_.read ? files_.read(path) : std::nullopt;
        if (!text) {
            SiteFault& f = add(SiteFault::Kind::FileUnreadable, where);
            f.member = "include";
            f.path = path;
            return;
        }
        if (text->size() > kMaxSiteFileBytes) {
            refuse(SiteFault::Include::TooLarge);
            return;
        }
        totalBytes_ += text->size();
        if (totalBytes_ > kMaxSiteBytes) {
            tooManyFiles_ = true;
            refuse(SiteFault::Include::SiteTooLarge);
            return;
        }
        readIdentities_.insert(identity);
        site_.sources.push_back({path, *text});
        chain.push_back(identity);
        names.push_back(path);
        loadFile(*text, path, path, chain, names);
    }

    // The files a pattern of "include" matches, each folder's entries in sorted order; the
    // pattern may stand in any part of the path ("wings/*.toml", "*/doors.toml").
    std::vector<std::string> filesMatching(const std::string& pattern) const
    {
        const std::filesystem::path whole(pattern);
        std::vector<std::filesystem::path> parts(whole.begin(), whole.end());
        std::vector<std::filesystem::path> found{std::filesystem::path()};
        bool patternSeen = false;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::string part = parts[k].string();
            const bool last = k + 1 == parts.size();
            std::vector<std::filesystem::path> next;
            for (const std::filesystem::path& folder : found) {
                if (!IsShellPattern(part)) {
                    next.push_back(folder / part);
                    continue;
                }
                const auto entries = files_.list
                                         ? files_.list(folder.empty() ? "." : folder.string())
                                         : std::nullopt;
                if (!entries)
                    continue;
                std::vector<std::string> matching;
                for (const SiteFolderEntry& e : *entries)
                    if (e.folder != last && MatchesShellPattern(part, e.name))
                        matching.push_back(e.name);
                std::sort(matching.begin(), matching.end());
                for (const std::string& name : matching)
                    next.push_back(folder / name);
            }
            patternSeen = patternSeen || IsShellPattern(part);
            found = std::move(next);
        }
        std::vector<std::string> files;
        for (const std::filesystem::path& path : found) {
            // A plain name after a pattern ("*/doors.toml") is only where it is there.
            if (!IsShellPattern(parts.back().string()) && patternSeen &&
                !(files_.exists && files_.exists(path.string())))
                continue;
            files.push_back(path.lexically_normal().string());
        }
        return files;
    }

    std::vector<SiteFault> sortedFaults()
    {
        SortSiteFaults(faults_, site_.sources);
        return std::move(faults_);
    }

    std::string digestOf(std::string_view bytes) const
    {
        return files_.sha256 ? files_.sha256(bytes) : std::string();
    }

    // A site of one file is judged by that file's digest. Over several, by the digest of
    // what `sha256sum` prints for them in the order read, each named from the site file's
    // folder: one changed byte, one file more or one renamed changes it, and
    // `sha256sum FILES... | sha256sum` in that folder gives it again.
    std::string siteDigest() const
    {
        if (site_.sources.size() == 1)
            return digestOf(site_.sources.front().text);
        std::string listing;
        for (const SiteSourceFile& source : site_.sources) {
            const std::string digest = digestOf(source.text);
            if (digest.empty())
                return {};
            const std::filesystem::path path(source.path);
            const std::string name = site_.folder.empty()
                                         ? path.lexically_normal().string()
                                         : path.lexically_relative(site_.folder).string();
            listing.append(digest).append("  ").append(name).append("\n");
        }
        return digestOf(listing);
    }

    SiteFault& add(SiteFault::Kind kind, const SourcePlace& where)
    {
        faults_.emplace_back();
        faults_.back().kind = kind;
        faults_.back().where = where;
        return faults_.back();
    }

    void missing(std::string_view member, const std::string& in, const SourcePlace& where)
    {
        SiteFault& f = add(SiteFault::Kind::MissingMember, where);
        f.member = std::string(member);
        f.name = in;
    }

    // Takes the list of known members as an array of any length. The parameter in says whose table
    // it is, a server's name or "name.firmware" for instance, and is empty for the top level.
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

    // A member of type T, when present and of that type; a fault naming `expected` when
    // present and of another.
    template <typename T>
    std::optional<T> member_(const toml::table& table, std::string_view member,
                             const std::string& in, const char* expected)
    {
        const toml::node* node = table.get(member);
        if (!node)
            return std::nullopt;
        if (const auto* value = node->as<T>())
            return value->get();
        SiteFault& f = add(SiteFault::Kind::WrongType, placeOf(node->source()));
        f.member = std::string(member);
        f.name = in;
        f.expected = expected;
        return std::nullopt;
    }

    std::optional<std::string> text_(const toml::table& table, std::string_view member,
                                     const std::string& in)
    {
        return member_<std::string>(table, member, in, "text");
    }

    std::optional<bool> boolean_(const toml::table& table, std::string_view member,
                                 const std::string& in)
    {
        return member_<bool>(table, member, in, "boolean");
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
    const toml::table* entry(const std::string& name, const SourcePlace& where,
                             const toml::node& node, std::string_view section)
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
        std::string path = fromFolder(folder_, *given);
        if (!files_.exists || !files_.exists(path)) {
            SiteFault& f =
                add(SiteFault::Kind::FileUnreadable, placeOf(table.get(member)->source()));
            f.member = std::string(member);
            f.name = in;
            f.path = path;
        }
        return path;
    }

    // A name another file of the site has given already: both places are named. (Within
    // one file the TOML reader refuses a key written twice.)
    template <typename Entry>
    bool takenBefore(const Entry* first, const std::string& name, const SourcePlace& where,
                     std::string_view section)
    {
        if (!first)
            return false;
        SiteFault& f = add(SiteFault::Kind::NameTakenTwice, where);
        f.name = name;
        f.member = std::string(section);
        f.otherWhere = first->where;
        return true;
    }

    void readServer(const std::string& name, const SourcePlace& where, const toml::node& node)
    {
        if (takenBefore(site_.server(name), name, where, "servers"))
            return;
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
            // The host as the commands would take it in a port name: a blank, a slash or
            // nothing at all is found here, not at the door that opens it.
            const auto checked = checkNetworkPortName("tcp://" + joinHost(server.host, "1"));
            if (const auto* problem = std::get_if<NetworkNameProblem>(&checked)) {
                SiteFault& f = add(SiteFault::Kind::BadHost, placeOf(table->get("host")->source()));
                f.name = name;
                f.detail = *host;
                f.portProblem = *problem;
            }
        } else if (!table->contains("host")) {
            missing("host", name, where);
        }
        for (const char* member : {"ca", "cert", "key"})
            if (const toml::node* node = table->get(member))
                server.places[member] = placeOf(node->source());
        server.credentials.ca = existingFile(*table, "ca", name);
        server.credentials.cert = existingFile(*table, "cert", name);
        server.credentials.key = existingFile(*table, "key", name);
        if (const auto pin = text_(*table, "pin", name)) {
            server.credentials.pin = *pin;
            // The same rule as --pin: the colons openssl prints between the bytes allowed.
            if (!parseCertificatePin(*pin)) {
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

    void readGroup(const std::string& name, const SourcePlace& where, const toml::node& node)
    {
        if (takenBefore(site_.group(name), name, where, "groups"))
            return;
        const toml::table* table = entry(name, where, node, "groups");
        if (!table)
            return;
        checkMembers(*table, kGroupMembers, name);
        SiteGroup group;
        group.name = name;
        group.where = where;
        if (const auto settings = text_(*table, "settings", name)) {
            group.settingsFile = fromFolder(folder_, *settings);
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
                wanted.rom = fromFolder(folder_, *rom);
                wanted.version = *version;
                wanted.downgrade = boolean_(*firmware, "downgrade", in).value_or(false);
                if (readRom(wanted, placeOf(firmware->get("rom")->source())))
                    group.firmware = std::move(wanted);
            }
        }
        site_.groups.push_back(std::move(group));
    }

    void readSettings(SiteGroup& group, const SourcePlace& where)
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
        group.settingsSha256 = digestOf(*bytes);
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

    bool readRom(SiteFirmware& firmware, const SourcePlace& where)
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
        firmware.imageSha256 = digestOf(*bytes);
        firmware.image = std::move(*bytes);
        return true;
    }

    void readDoor(const std::string& name, const SourcePlace& where, const toml::node& node)
    {
        if (takenBefore(site_.door(name), name, where, "doors"))
            return;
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
        if (const toml::table* set = table_(*table, "set", name))
            readDoorSettings(door, *set);
        site_.doors.push_back(std::move(door));
    }

    // A door's own settings are a settings object written in TOML: the settings file's own
    // reader takes them, so that a door holds exactly what such a file would give, and the
    // checks a group's file gets follow. A fault stands at the member or entry it is about.
    void readDoorSettings(SiteDoor& door, const toml::table& set)
    {
        const auto refuse = [&](SiteFault::Kind kind, const SourcePlace& where) -> SiteFault& {
            SiteFault& f = add(kind, where);
            f.name = door.name;
            f.member = "set";
            return f;
        };
        auto read = ReadSettingsObject(jsonOf(set));
        if (const auto* error = std::get_if<SettingsFileError>(&read)) {
            refuse(SiteFault::Kind::SettingsRefused, placeIn(set, *error)).settingsError = *error;
            return;
        }
        door.settings = std::get<SettingsPatch>(std::move(read));
        for (const auto& [key, value] : PatchTexts(door.settings)) {
            if (const auto at = ControlByteIn(value)) {
                SiteFault& f =
                    refuse(SiteFault::Kind::SettingsControl, placeIn(set, memberHolding(key)));
                f.key = key;
                f.control = value[*at];
                return;
            }
        }
        if (door.settings.empty())
            refuse(SiteFault::Kind::SettingsEmpty, placeOf(set.source()));
    }

    // Where in a door's "set" the member (its entry or family) `at` names is written.
    SourcePlace placeIn(const toml::table& set, const SettingsFileError& at) const
    {
        const toml::node* member = set.get(at.member);
        if (!member)
            return placeOf(set.source());
        if (at.kind == SettingsFileError::Kind::UnknownMember)
            return placeOf(keyIn(set, at.member)->source());
        if (const toml::table* byFamily = member->as_table()) {
            const std::string family = !at.family.empty() || at.entry < 0
                                           ? at.family
                                           : std::string(kFamilyNames[std::size_t(at.entry)]);
            if (const toml::key* key = keyIn(*byFamily, family))
                return placeOf(at.kind == SettingsFileError::Kind::UnknownFamily
                                   ? key->source()
                                   : byFamily->get(family)->source());
        }
        if (const toml::array* list = member->as_array();
            list && at.entry >= 0 && std::size_t(at.entry) < list->size())
            return placeOf(list->get(std::size_t(at.entry))->source());
        return placeOf(member->source());
    }

    std::vector<std::string> groupNames() const
    {
        std::vector<std::string> names;
        for (const SiteGroup& g : site_.groups)
            names.push_back(g.name);
        return names;
    }

    void resolvePort(SiteDoor& door, const SourcePlace& where)
    {
        door.resolvedPort = door.port;
        const auto refuse = [&](const std::optional<NetworkNameProblem>& problem) {
            SiteFault& f = add(SiteFault::Kind::BadPort, where);
            f.name = door.name;
            f.detail = door.port;
            f.portProblem = problem;
        };
        if (!looksLikeNetworkPortName(door.port)) {
            if (door.port.empty())
                return refuse(std::nullopt);
            // A path of the site's own ("../pty/d14") is found from the site file's folder
            // whatever the folder the command runs in; a bare device name is the system's.
            if (door.port.find('/') != std::string::npos)
                door.resolvedPort = fromFolder(folder_, door.port);
            portsAt_.push_back({door.name, {"path:" + door.resolvedPort}, where});
            return;
        }
        // The commands' own reading of a port name: what they would refuse is refused here.
        const NetworkNameCheck checked = checkNetworkPortName(door.port);
        if (const auto* problem = std::get_if<NetworkNameProblem>(&checked))
            return refuse(*problem);
        const NetworkAddress& address = std::get<NetworkAddress>(checked);
        std::string host = address.host;
        if (!isLiteralHost(address.host)) {
            const SiteServer* server = site_.server(address.host);
            if (!server) {
                SiteFault& f = add(SiteFault::Kind::UnknownServer, where);
                f.name = door.name;
                f.other = address.host;
                std::vector<std::string> names;
                for (const SiteServer& s : site_.servers)
                    names.push_back(s.name);
                if (const auto near = NearestName(address.host, names))
                    f.nearest = *near;
                return;
            }
            host = server->host;
            door.server = server->name;
            door.credentials = server->credentials;
        }
        const std::string port = std::to_string(address.port);
        door.resolvedPort = door.port.substr(0, door.port.find(kSchemeMark) + kSchemeMark.size()) +
                            joinHost(host, port);
        // One TCP port is one reader, whatever scheme or spelling of its host names it:
        // 127.1 and ::ffff:127.0.0.1 are 127.0.0.1, and so is a name the hosts file gives it.
        std::vector<std::string> identities;
        if (const auto address = canonicalIpAddress(host)) {
            identities.push_back("ip:" + *address + "/" + port);
        } else {
            identities.push_back("name:" + lower(host) + "/" + port);
            for (const std::string& known : hostsFileAddresses(files_.hosts, host))
                identities.push_back(std::string("ip:").append(known).append("/").append(port));
        }
        portsAt_.push_back({door.name, std::move(identities), where});
    }

    // [apply]: batch = "1,10%,100%" (what --batch takes), max_failures = 0 or "5%".
    void readApplyDefaults(const toml::table& apply)
    {
        checkMembers(apply, kApplyMembers, "apply");
        const auto refused = [&](std::string_view member, const toml::node& node,
                                 DoorShareFault fault) {
            SiteFault& f = add(SiteFault::Kind::ApplyValueRefused, placeOf(node.source()));
            f.member = std::string(member);
            f.doorShare = std::move(fault);
        };
        if (const auto batch = text_(apply, "batch", "apply")) {
            auto sizes = ParseBatchSizes(*batch);
            if (auto* fault = std::get_if<DoorShareFault>(&sizes))
                refused("batch", *apply.get("batch"), std::move(*fault));
            else
                site_.applyDefaults.batch = std::get<BatchSizes>(std::move(sizes));
        }
        const toml::node* limit = apply.get("max_failures");
        if (!limit)
            return;
        std::variant<FailureLimit, DoorShareFault> read;
        if (const auto* count = limit->as_integer())
            read = ParseFailureLimit(std::to_string(count->get()));
        else if (const auto* text = limit->as_string())
            read = ParseFailureLimit(text->get());
        else {
            SiteFault& f = add(SiteFault::Kind::WrongType, placeOf(limit->source()));
            f.member = "max_failures";
            f.name = "apply";
            f.expected = "number of doors or a text such as \"5%\"";
            return;
        }
        if (auto* fault = std::get_if<DoorShareFault>(&read))
            refused("max_failures", *limit, std::move(*fault));
        else
            site_.applyDefaults.maxFailures = std::get<FailureLimit>(read);
    }

    // Needs the whole of portsAt_, so it runs after the last door. The first door in file order
    // keeps a port and later ones are reported against it.
    void checkPorts()
    {
        std::map<std::string, std::string> taken;
        for (const auto& [door, identities, where] : portsAt_) {
            const auto first = std::find_if(identities.begin(), identities.end(),
                                            [&](const std::string& i) { return taken.count(i); });
            if (first == identities.end()) {
                // Only a door without a clash claims its identities. If three doors share a port,
                // the second and third are both reported with the first as the other.
                for (const std::string& identity : identities)
                    taken.emplace(identity, door);
                continue;
            }
            SiteFault& f = add(SiteFault::Kind::PortTakenTwice, where);
            f.name = door;
            f.other = taken[*first];
            const SiteDoor* later = site_.door(door);
            f.detail = later ? later->resolvedPort : *first;
        }
    }

    struct PortAt
    {
        std::string door;
        std::vector<std::string> identities;
        SourcePlace where;
    };
    const SiteFiles& files_;
    Site site_;
    std::vector<SiteFault> faults_;
    std::vector<PortAt> portsAt_;
    // A deque: the files' tables stay where they are while later files are read.
    std::deque<ParsedFile> parsed_;
    std::string place_;  // the file being read, as places name it
    std::string folder_; // where its relative paths start
    std::set<std::string> readIdentities_;
    std::size_t totalBytes_ = 0;
    bool tooManyFiles_ = false; // said once; no more files are read
};

} // namespace

// The pointer leads into the doors vector and is valid only while the Site lives and its doors are
// not changed. Null means no such door; names are compared with case.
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

// The files reference is used only during this call.
std::variant<Site, std::vector<SiteFault>> ReadSite(std::string_view text, const std::string& path,
                                                    const SiteFiles& files)
{
    return SiteReader(path, files).read(text);
}

// Since "@", "/" and ":" are excluded, a valid name can never be taken by ResolveTargets for a
// group or a port. The ranges are spelled out so that the locale plays no part.
bool IsSiteName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// Gives the candidate nearest to name, or nothing when none is near enough to be worth suggesting.
// Case does not count as a difference.
std::optional<std::string> NearestName(std::string_view name,
                                       const std::vector<std::string>& candidates)
{
    // Of two equally near, the one with the very letters typed (swapped, not mistyped).
    const auto letters = [](std::string_view text) {
        std::string sorted = lower(text);
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    const std::string typed = letters(name);
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    bool bestSameLetters = false;
    for (const std::string& candidate : candidates) {
        // A name cut short ("lobby" for "lobby-east") is as near as one slip.
        const bool prefix = !name.empty() && candidate.size() > name.size() &&
                            lower(candidate.substr(0, name.size())) == lower(name);
        const std::size_t distance = prefix ? 1 : editDistance(name, candidate);
        // Two slips are allowed for short names and a third of the longer length beyond that: 6
        // letters allow 2, 12 allow 4.
        const std::size_t allowed =
            std::max<std::size_t>(2, std::max(name.size(), candidate.size()) / 3);
        if (distance > allowed)
            continue;
        const bool sameLetters = letters(candidate) == typed;
        // For "form", both "farm" and "from" are one edit away, but "from" has the same letters
        // and wins even when listed later. In a full tie the earlier candidate stays.
        if (!best || distance < bestDistance ||
            (distance == bestDistance && sameLetters && !bestSameLetters)) {
            best = candidate;
            bestDistance = distance;
            bestSameLetters = sameLetters;
        }
    }
    return best;
}

void SortSiteFaults(std::vector<SiteFault>& faults, const std::vector<SiteSourceFile>& sources)
{
    const auto rank = [&sources](const std::string& file) {
        if (file.empty())
            return std::size_t{0};
        for (std::size_t i = 1; i < sources.size(); ++i)
            if (sources[i].path == file)
                return i;
        return sources.size();
    };
    std::stable_sort(faults.begin(), faults.end(), [&](const SiteFault& a, const SiteFault& b) {
        return std::tuple(rank(a.where.file), a.where.line, a.where.column) <
               std::tuple(rank(b.where.file), b.where.line, b.where.column);
    });
}

// Lists the names that ResolveTargets understands: doors as they are, then groups with their "@",
// then "@all". Ports are left out, though they are accepted too.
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
