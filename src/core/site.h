#pragma once
// A site: the readers of a building by name (doors), the groups they belong to with the
// settings and firmware each group should hold, and the serial device servers named once
// so that a door's port can say "rfc2217://gw-east:7004". Read from a TOML file and
// checked whole before anything is sent; every fault comes with its line and column.
//
// Reading needs the files the site names (settings files, ROM files, credentials): they
// come through SiteFiles, so that this stays free of I/O and the tests hand it a table.

#include "core/batch_sizes.h"
#include "core/failure_limit.h"
#include "core/port_address.h"
#include "core/reader_settings.h"
#include "core/rom_file.h"
#include "core/settings_file.h"
#include "core/shell_pattern.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {

// Where something stands in the site file, both counted from 1 (0: the file as a whole).
struct SourcePlace
{
    SourcePlace(int line = 0, int column = 0, std::string file = {})
        : line(line), column(column), file(std::move(file))
    {
    }
    int line = 0;
    int column = 0;
    // The included site file it stands in, as its path was formed from the including file's
    // folder ("wings/east.toml"); empty for the site file itself.
    std::string file;
    bool operator==(const SourcePlace&) const = default;
};

// A site file read for the site, the site file itself first, then each included file in
// the order it was included: what the site was read from, byte for byte (a digest of the
// site covers them all).
struct SiteSourceFile
{
    std::string path; // as SourcePlace::file gives it; the site file's as given
    std::string text;
};

// The connection's security settings of a device server: paths made absolute from the
// site file's folder, the pin as written ("sha256:HEX"). Empty where not given.
struct ServerCredentials
{
    std::string ca;
    std::string pin;
    std::string cert;
    std::string key;

    bool empty() const { return ca.empty() && pin.empty() && cert.empty() && key.empty(); }
    bool operator==(const ServerCredentials&) const = default;
};

struct SiteServer
{
    std::string name;
    std::string host; // as written: a name, an IPv4 address or an IPv6 address without brackets
    ServerCredentials credentials;
    SourcePlace where;
    // Where each credentials member ("ca", "cert", "key") is written, for the faults that
    // only reading the files can find.
    std::map<std::string, SourcePlace, std::less<>> places;
};

struct SiteFirmware
{
    std::string rom;         // absolute path
    std::string version;     // the version text the reader reports once it runs this firmware
    std::string image;       // the ROM file's bytes, read once when the site is read
    std::string imageSha256; // of those bytes, in lower-case hexadecimal
    // The group has this firmware loaded over a newer one (or one of no known order
    // against it), which apply otherwise refuses.
    bool downgrade = false;
};

struct SiteGroup
{
    std::string name;
    std::string settingsFile; // absolute path
    SettingsPatch settings;
    std::string settingsSha256; // of the settings file's bytes that were read
    std::optional<SiteFirmware> firmware;
    SourcePlace where;
};

struct SiteDoor
{
    std::string name;
    std::string port; // as written in the site file
    std::string group;
    // The port with a server's name replaced by its host ("rfc2217://10.0.4.17:7004"), the
    // scheme kept; a serial path from the site file's folder when it is relative
    // ("../pty/d14"), a bare device name ("ttyUSB0", "COM3") as written.
    std::string resolvedPort;
    std::string server;            // the server the port names; empty when none
    ServerCredentials credentials; // that server's
    SourcePlace where;
    // The settings the door holds other than its group's ("set"), over the group's; empty
    // when it holds the group's alone. DoorSettings gives what the door should hold.
    SettingsPatch settings{};
};

// The site file's [apply] table: how apply cuts its doors into batches and when it stops,
// unless its options say otherwise.
struct SiteApplyDefaults
{
    std::optional<BatchSizes> batch;
    std::optional<FailureLimit> maxFailures;
};

struct Site
{
    std::string name;
    std::string file;   // the site file's path, as given
    std::string folder; // where relative paths start
    std::string record; // the site's record (JSON Lines), absolute
    // Of the site file's text that was read, so that a record line tells which site a door
    // was judged against. With includes, of every file read: the SHA-256 of the lines
    // `sha256sum` prints for them (digest, two blanks, the path from the site's folder), in
    // the order read.
    std::string sha256;
    // Where "record" is written; the top of the file when the site takes the default.
    SourcePlace recordWhere{1, 1};
    std::vector<SiteServer> servers;
    std::vector<SiteGroup> groups; // in the file's order
    std::vector<SiteDoor> doors;   // in the file's order
    std::vector<SiteSourceFile> sources;
    SiteApplyDefaults applyDefaults;

    const SiteDoor* door(std::string_view name) const;
    const SiteGroup* group(std::string_view name) const;
    const SiteServer* server(std::string_view name) const;
    // The door a port name (as given or as resolved) belongs to, or nothing.
    const SiteDoor* doorOnPort(std::string_view port) const;
};

// How deep tables, dotted keys, inline tables and arrays may nest in a site file: a site
// needs six levels at most (a door's own formats by family: doors, the door, its "set",
// "formats" and the inline tables between); the TOML reader recurses once a level and would
// run out of stack on tens of thousands of them.
constexpr int kSiteNestingLimit = 32;

// A site file is a page of text; anything far larger is not one.
constexpr std::size_t kMaxSiteFileBytes = std::size_t{4} * 1024 * 1024;
// What includes may add up to: a 1,000-door site split over a file per wing is a few dozen
// files and a few hundred kilobytes; the limits stop a loop through links or a glob over
// the wrong folder long before memory or the stack runs out.
constexpr std::size_t kMaxSiteFiles = 1000; // the site file and every file it includes
constexpr int kSiteIncludeDepthLimit = 32;  // files including files including files...
constexpr std::size_t kMaxSiteBytes = std::size_t{64} * 1024 * 1024; // all of them together

struct SiteFault
{
    enum class Kind {
        Syntax,        // not TOML: `detail` is the parser's description
        TooDeep,       // nested deeper than kSiteNestingLimit levels, where it goes deeper
        UnknownMember, // `member` (its table in `name`) is none of the known ones
        MissingMember, // `member` is needed in `name` ("" for the top level)
        WrongType,     // `member` should be `expected` ("text", "table", "boolean")
        BadName,      // `name`: a door, group or server name of other than letters, digits, - and _
        UnknownGroup, // door `name` names group `other`; `nearest` when one is close
        UnknownServer,  // door `name` names server `other`; `nearest` when one is close
        PortTakenTwice, // doors `name` and `other` are on one port (`detail`)
        BadPort,        // door `name`: `detail` is not a port name (`portProblem` says why)
        BadHost,        // server `name`: its host `detail` is no host (`portProblem` says why)
        FileUnreadable, // `path` (named by `member`) cannot be read
        // A group's settings file `path`, or a door's own settings (`member` "set", door
        // `name`, `path` empty), where the fault stands in them:
        SettingsRefused, // the settings reader refused them for `settingsError`
        SettingsControl, // setting `key` holds the control byte `control`
        SettingsEmpty,   // they give no setting
        RomRefused,      // `path`: `romProblem`
        BadPin,          // server `name`: the pin is not "sha256:" and 64 hexadecimal digits
        CredentialsHalf, // server `name` gives `member` without `other` (cert and key go together)
        CredentialsRefused, // server `name`: `path` (its `member`) cannot be used: `credentials`
        RecordRefused,      // the record `path` may not be appended to: `record`
        IncludeRefused,     // an entry of "include" (`detail` as written): `include`
        NameTakenTwice, // `name` is a `member` ("doors", "groups", "servers") also at `otherWhere`
        TopFileOnly,    // `member` ("record", "name") in an included file: the site file's own
        ApplyValueRefused, // `member` of [apply] ("batch", "max_failures"): `doorShare`
    };
    // Why an entry of "include" cannot be read as a site file.
    enum class Include {
        None,
        NoMatch,      // the pattern matches no file
        Loop,         // the file is already being read: `chain`, the site file first
        TooManyFiles, // more than kMaxSiteFiles files in all
        TooDeep,      // deeper than kSiteIncludeDepthLimit files
        TooLarge,     // `path` is larger than kMaxSiteFileBytes
        SiteTooLarge, // the files together are larger than kMaxSiteBytes
    };
    // Why the record cannot be the file it names, found when the site is read from the disk:
    // a record is only ever a file of its own, so that no site file, however it came, makes
    // a command append to something else.
    enum class Record {
        None,
        IsTheSiteFile,
        IsAnIncludedFile, // the site file `detail`, included
        IsANamedFile,     // the file `member` ("settings", "rom", "key"...) of `name` names
        IsALink,          // a symbolic link, which could lead anywhere by the time it is written
        IsAFolder,
        IsAFifo,
        IsADevice,
        IsNotAFile,     // a socket or the like
        HoldsOtherText, // neither empty nor a record: its first line is no record line
        NoFolder,       // the folder it would be made in is not there
        Unreadable,     // `detail`: the system's words
    };
    // Why a credentials file cannot be used, found when the site is read from the disk.
    enum class Credentials {
        None,
        Unreadable,          // `detail`: the system's words
        NoCertificate,       // holds no PEM certificate
        NoKey,               // holds no PEM private key
        KeyReadableByOthers, // its group or others may read it: `mode`
        KeyHasPassphrase,    // encrypted, and no passphrase file nor terminal gives it
        KeyDoesNotMatchCertificate,
        // The key's passphrase: from the passphrase file `other` (or typed when it is
        // empty), it does not open the key; the file cannot be read (`detail`), or others
        // may read it (`mode`); the terminal closed before it was typed.
        WrongPassphrase,
        PassphraseFileUnreadable,
        PassphraseFileReadableByOthers,
        PassphraseNotTyped,
    };
    Kind kind = Kind::Syntax;
    SourcePlace where;
    std::string name;
    std::string other;
    std::string nearest;
    std::string member;
    std::string expected;
    std::string path;
    std::string detail;
    std::string key;
    char control = 0;
    SettingsFileError settingsError;
    RomProblem romProblem = RomProblem::None;
    std::optional<NetworkNameProblem> portProblem;
    Credentials credentials = Credentials::None;
    Record record = Record::None;
    unsigned mode = 0;
    Include include = Include::None;
    std::vector<std::string> chain;
    SourcePlace otherWhere;
    DoorShareFault doorShare;

    bool operator==(const SiteFault&) const = default;
};

struct SiteFolderEntry
{
    std::string name;
    bool folder = false;
};

// How the site's files are reached: read whole (nothing when the file cannot be read),
// and whether a file is there (for credentials, which the transport reads itself).
struct SiteFiles
{
    std::function<std::optional<std::string>(const std::string& path)> read;
    std::function<bool(const std::string& path)> exists;
    // The system's table of host names (/etc/hosts), read without the network: two names
    // it gives one address are one device server.
    std::string hosts;
    // The entries of a folder, for the patterns of "include"; nothing when it cannot be read.
    std::function<std::optional<std::vector<SiteFolderEntry>>(const std::string& folder)> list;
    // What a path is, however it is spelled (links followed), so that a loop of includes is
    // seen through links; without it, the path itself.
    std::function<std::string(const std::string& path)> identity;
    // The SHA-256 of some bytes in lower-case hexadecimal, taken of the very bytes read (the
    // site file, each settings file and ROM), never of the files read again; the digests
    // stay empty without it.
    std::function<std::string(std::string_view bytes)> sha256;
};

// The site in `text` (the file at `path`), or every fault found in it, in the file's order.
std::variant<Site, std::vector<SiteFault>> ReadSite(std::string_view text, const std::string& path,
                                                    const SiteFiles& files);

// In the order the files were read (the site file first), each file's by line and column.
void SortSiteFaults(std::vector<SiteFault>& faults, const std::vector<SiteSourceFile>& sources);

// Letters, digits, '-' and '_', at least one.
bool IsSiteName(std::string_view name);

// Of `candidates`, the one nearest to `name` by edit distance (two neighbouring letters
// swapped count as one slip), when it is near enough to
// be a slip of the keyboard (at most a third of the longer name, at least 2 edits allowed)
// or `name` is its beginning; of equals, one with the very letters typed, else the first.
std::optional<std::string> NearestName(std::string_view name,
                                       const std::vector<std::string>& candidates);

// The ports a command is given under a site: door names, "@group", "@all" and plain port
// names (a path or a network name), in the order given, each door once.
struct SiteTarget
{
    std::string port;               // the port to open
    const SiteDoor* door = nullptr; // the door it is, when it is one
};

struct TargetFault
{
    enum class Kind {
        UnknownDoor,
        UnknownGroup,
        EmptyGroup,
        NoMatch,      // a pattern that matches no door; `nearest` a pattern that would
        NoFailedDoor, // "@failed", and no door's latest apply failed or was interrupted
        AllExcluded,  // every door named is excluded too
    };
    Kind kind = Kind::UnknownDoor;
    std::string name;    // as given, without the '!' of an exclusion
    std::string nearest; // a door (or "@group", or a pattern) near it, if any
};

// What a command is given to choose its doors by.
struct TargetChoice
{
    // Door names, shell patterns over them ("lobby-*", "d?", "gate-[ab]"), "@GROUP", "@all",
    // "@failed" and plain ports, each of them but a port also as an exclusion ("!lobby-03").
    std::vector<std::string> names;
    // Exclusions given beside the names, without the '!'.
    std::vector<std::string> excluded;
    // The doors "@failed" stands for (FailedApplies), in any order.
    std::vector<std::string> failed;
};

// A name with '/' (a path) or "://" (a network name) is a port; "@all", "@failed", "@NAME"
// a group; a name with '*', '?' or '[' a pattern; anything else a door. The doors a group or
// a pattern stands for come in the site's order; the exclusions are taken away after all
// the names are taken; each door comes once. A door, group or pattern that stands for no
// door of the site is a fault, also when it is excluded: a slip there would leave in a
// door meant to be left out.
std::variant<std::vector<SiteTarget>, TargetFault> ResolveTargets(const Site& site,
                                                                  const TargetChoice& choice);
std::variant<std::vector<SiteTarget>, TargetFault>
ResolveTargets(const Site& site, const std::vector<std::string>& names);

// Whether the names or exclusions say "@failed", for which the record must be read.
bool ChoosesFailedDoors(const TargetChoice& choice);

// Every door's name, then "@group" for each group, then "@all".
std::vector<std::string> SiteCompletionNames(const Site& site);

} // namespace vantrel
