// The site file: doors, groups and servers read from TOML, every fault found with its line
// and column before anything is sent, door names, "@group" and "@all" resolved to ports, and
// what apply would do to one door.
#include "core/site.h"
#include "core/site_plan.h"
#include "core/site_record.h"

#include <QtTest>

#include <algorithm>
#include <map>
#include <set>
#include <string>

using namespace vantrel;

// The kind of fault is a column in faults_data and includes_data, which Qt can carry only for a
// declared metatype.
Q_DECLARE_METATYPE(SiteFault::Kind)
using FileTable = std::map<std::string, std::string>;
// The alias is needed for the macro: written out, the comma in std::map<std::string, std::string>
// would split the type into two arguments.
Q_DECLARE_METATYPE(FileTable)
using Counts = std::vector<int>;
Q_DECLARE_METATYPE(Counts)

namespace {

// A ROM file of one 262-byte block: the payload, then its length in four bytes.
std::string romFile()
{
    // Only the length of the payload matters here. The byte is the same throughout, so nothing in
    // the tests depends on what the block holds.
    std::string rom(262, '\x5A');
    // The length has its low byte first: 0x06 + 0x01 * 256 = 262. The count of 4 is given because
    // the literal holds zero bytes, where a plain conversion from a C string would stop after two.
    // The whole file is 266 bytes.
    rom += std::string("\x06\x01\x00\x00", 4);
    return rom;
}

// Stands for SHA-256: it shows which bytes a digest was taken of.
std::string fakeDigest(std::string_view bytes)
{
    // The words in front keep a digest apart from the text it was taken of, so a test notices when
    // the bytes are stored where their digest belongs.
    return "digest of " + std::string(bytes);
}

// The files a site names, by absolute path.
SiteFiles filesOf(const std::map<std::string, std::string>& files)
{
    // Stands in for the file system: ReadSite reaches files only through these functions, so the
    // tests need no files on disk. "list" is left unset here; filesAndFoldersOf adds it for sites
    // whose includes have patterns.
    SiteFiles access;
    // The map is captured by value, since the functions outlive the call and the caller's map may
    // be gone by then. A path not in the map gives nullopt, which stands for a file that cannot be
    // read.
    access.read = [files](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    };
    access.exists = [files](const std::string& path) { return files.count(path) > 0; };
    access.hosts = "# the system's names\n127.0.0.1\tlocalhost\n10.0.4.17 gw-east.example gw-e\n";
    access.sha256 = fakeDigest;
    return access;
}

// The same files, and folders listed from their paths, for the patterns of "include".
SiteFiles filesAndFoldersOf(const std::map<std::string, std::string>& files)
{
    SiteFiles access = filesOf(files);
    // Makes one level of a folder out of full paths. For "/site" the path "/site/wings/east.toml"
    // leaves "wings/east.toml", which is cut at the slash to the folder "wings"; "/site/a.toml"
    // leaves "a.toml", a file. A folder that no path lies in gives an empty list, not nullopt.
    access.list = [files](const std::string& folder) {
        // A set, since a folder with several files under it comes up once for each of them and
        // must be listed once.
        std::set<std::pair<std::string, bool>> entries;
        // The slash at the end keeps "/site/wings" from taking in a path such as
        // "/site/wings2/x.toml". For "." there is no prefix, so relative paths are listed from
        // their start.
        const std::string prefix = folder == "." ? "" : folder + "/";
        for (const auto& [path, text] : files) {
            if (path.rfind(prefix, 0) != 0)
                continue;
            const std::string rest = path.substr(prefix.size());
            const auto slash = rest.find('/');
            // Without a slash substr takes the whole rest, because its length is then npos; the
            // second value says whether there was one, which makes the entry a folder.
            entries.insert({rest.substr(0, slash), slash != std::string::npos});
        }
        std::vector<SiteFolderEntry> listed;
        listed.reserve(entries.size());
        for (const auto& [name, folder] : entries)
            listed.push_back({name, folder});
        // The system's order is none in particular: the reader sorts.
        std::reverse(listed.begin(), listed.end());
        return std::optional(listed);
    };
    return access;
}

// The files beside the good site, and one for each way a file can be refused: "{}" gives no
// setting, "cr.json" holds a carriage return once JSON has read its escape, "broken.json" has a
// Wiegand type that is not taken, and "bad.ROM" is too short. The good site names none of these
// four.
const std::map<std::string, std::string> kFiles = {
    {"/site/lobby.json", R"({"formats":{"mifare":"%08X"},"wiegand":26})"},
    {"/site/garage.json", R"({"wiegand":34})"},
    {"/site/VR7-1.07.ROM", romFile()},
    {"/site/certs/ca.crt", "CA"},
    {"/site/certs/tech.crt", "CERT"},
    {"/site/certs/tech.key", "KEY"},
    {"/site/empty.json", "{}"},
    {"/site/cr.json", R"({"no_card":"a\rb"})"},
    {"/site/broken.json", R"({"wiegand":27})"},
    {"/site/bad.ROM", "xy"},
};

// In the order run, user, host and version, as recordLineIdentityMembers finds them in a record
// line.
const RunIdentity kRun{"9f3c0a17b2d4e6f8", "ana", "laptop-7", "1.4.0"};

// Written as ordinary literals: Qt's moc loses its way in raw strings over several lines.
const char kGoodSite[] =
    "name = \"Riverside campus\"  # east wing\n"
    "record = \"riverside-record.jsonl\"\n"
    "\n"
    "[servers.gw-east]\n"
    "host = \"10.0.4.17\"\n"
    "ca = \"certs/ca.crt\"\n"
    "pin = \"sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"\n"
    "cert = \"certs/tech.crt\"\n"
    "key = \"certs/tech.key\"\n"
    "\n"
    "[groups.lobby]\n"
    "settings = \"lobby.json\"\n"
    "firmware = { rom = \"VR7-1.07.ROM\", version = \"1.07\", downgrade = true }\n"
    "\n"
    "[groups.garage]\n"
    "settings = \"/site/garage.json\"\n"
    "\n"
    "[doors]\n"
    "lobby-east  = { port = \"rfc2217://gw-east:7004\", group = \"lobby\" }\n"
    "lobby-west  = { port = \"tls://gw-east:7005\", group = \"lobby\" }\n"
    "garage-gate = { port = \"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X9-if00-port0\", "
    "group = \"garage\" }\n"
    "garage-exit = { port = \"tcp://192.168.7.2:4001\", group = \"garage\" }\n";

// The good site, read anew for each test that asks for it. When it is refused, the first fault
// goes to the test's output and an empty Site comes back, so the log says why the comparisons
// after it fail.
Site readGood()
{
    // The site file's path gives the folder for the relative names in it: "lobby.json" is looked
    // up as "/site/lobby.json". It is not const, so that the Site can be moved out below.
    auto read = ReadSite(kGoodSite, "/site/riverside.toml", filesOf(kFiles));
    if (auto* faults = std::get_if<std::vector<SiteFault>>(&read)) {
        qWarning("fault of kind %d at %d:%d: %s", int(faults->front().kind),
                 faults->front().where.line, faults->front().where.column,
                 faults->front().detail.c_str());
        return {};
    }
    return std::get<Site>(std::move(read));
}

} // namespace

// Most tests give ReadSite a text and a table of files and look at what comes back, either a Site
// or a list of faults. Those on names, plans and the record start from readGood and pass its Site
// on to ResolveTargets, PlanDoor, DoorStates or RecordIdentityOf. In the tables an empty expected
// value mostly means that there is nothing to find or nothing to check, as each test says where it
// reads the column.
class SiteTest : public QObject
{
    Q_OBJECT
private slots:
    void readsTheSite()
    {
        const Site site = readGood();
        QCOMPARE(site.name, std::string("Riverside campus"));
        // A relative name in the site becomes absolute from the site file's folder.
        QCOMPARE(site.record, std::string("/site/riverside-record.jsonl"));
        QCOMPARE(int(site.doors.size()), 4);
        // In the file's order, not by name.
        QCOMPARE(site.doors[0].name, std::string("lobby-east"));
        // By name the garage doors would come first; here they stand third and fourth, as written.
        QCOMPARE(site.doors[2].name, std::string("garage-gate"));
        QCOMPARE(site.doors[0].resolvedPort, std::string("rfc2217://10.0.4.17:7004"));
        // Any scheme keeps its name; the server's host replaces its name.
        QCOMPARE(site.doors[1].resolvedPort, std::string("tls://10.0.4.17:7005"));
        // The server is kept beside the resolved port, which no longer names it. The credentials
        // come from the server's table, with their paths made absolute.
        QCOMPARE(site.doors[1].server, std::string("gw-east"));
        QCOMPARE(site.doors[1].credentials.ca, std::string("/site/certs/ca.crt"));
        QCOMPARE(site.doors[1].credentials.cert, std::string("/site/certs/tech.crt"));
        QCOMPARE(site.doors[1].credentials.key, std::string("/site/certs/tech.key"));
        QCOMPARE(site.doors[1].credentials.pin.substr(0, 7), std::string("sha256:"));
        QCOMPARE(site.doors[2].resolvedPort,
                 std::string("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X9-if00-port0"));
        // A serial port names no server, so there is nothing to take credentials from.
        QVERIFY(site.doors[2].credentials.empty());
        QCOMPARE(site.doors[3].resolvedPort, std::string("tcp://192.168.7.2:4001"));

        const SiteGroup* lobby = site.group("lobby");
        QVERIFY(lobby);
        // The lobby's file is written relative and the garage's absolute; both end up as absolute
        // paths.
        QCOMPARE(lobby->settingsFile, std::string("/site/lobby.json"));
        QVERIFY(lobby->firmware);
        QCOMPARE(lobby->firmware->version, std::string("1.07"));
        // The site holds the bytes of the ROM, not just its path, so the digest checked below is
        // of the image that was read.
        QCOMPARE(lobby->firmware->image, romFile());
        QVERIFY(lobby->firmware->downgrade);
        // By family: Mifare given, the other four kept as the reader has them.
        QCOMPARE(lobby->settings.formats[Mifare], std::optional<std::string>("%08X"));
        // An unset optional is not the same as an empty format: unset leaves the reader's own
        // value, while an empty text would be a value to write.
        QVERIFY(!lobby->settings.formats[Default] && !lobby->settings.formats[Hid]);
        QVERIFY(!site.group("garage")->firmware);

        // Of the bytes that were parsed, so that a record line names the site as it was read.
        QCOMPARE(site.sha256, fakeDigest(kGoodSite));
        QCOMPARE(lobby->settingsSha256, fakeDigest(kFiles.at("/site/lobby.json")));
        QCOMPARE(lobby->firmware->imageSha256, fakeDigest(romFile()));
        QCOMPARE(site.group("garage")->settingsSha256, fakeDigest(kFiles.at("/site/garage.json")));
    }

    // Each fault alone in an otherwise good site, with where it stands.
    // The site's [apply] table: the batches 200 doors fall into and the bound on failures.
    void applyDefaults_data()
    {
        // The batches are worked out for 200 doors, although the site has four, so that shares
        // give round numbers. An empty limit means that none was given, which is different from a
        // limit of 0.
        QTest::addColumn<QString>("apply");
        QTest::addColumn<Counts>("batches"); // empty: none asked for
        QTest::addColumn<QString>("limit");  // empty: none given
        QTest::newRow("none") << "" << Counts{} << "";
        // The three batches are 1 door, then 20 for the 10%, then what is left: 200 - 1 - 20 =
        // 179. The last share does not count again the doors that earlier batches hold.
        QTest::newRow("a canary, none may fail")
            << "[apply]\nbatch = \"1,10%,100%\"\nmax_failures = 0\n"
            << Counts{1, 20, 179} << "0";
        // One size given alone repeats until the doors run out: 200 doors in fifties are four
        // batches. The bound stays a share and is not turned into a count of doors.
        QTest::newRow("a share may fail") << "[apply]\nbatch = \"50\"\nmax_failures = \"5%\"\n"
                                          << Counts{50, 50, 50, 50} << "5%";
        // Either member may be given without the other; here no batches are asked for.
        QTest::newRow("a bound alone") << "[apply]\nmax_failures = 3\n" << Counts{} << "3";
    }
    void applyDefaults()
    {
        QFETCH(QString, apply);
        QFETCH(Counts, batches);
        QFETCH(QString, limit);
        // The table can go at the end, since its header closes the [doors] table before it.
        const std::string text = kGoodSite + apply.toStdString();
        auto read = ReadSite(text, "/site/riverside.toml", filesOf(kFiles));
        const Site* site = std::get_if<Site>(&read);
        QVERIFY(site);
        const SiteApplyDefaults& defaults = site->applyDefaults;
        // A batch that was not given is compared as an empty list, so the row without [apply]
        // checks that the reader makes up no default.
        QCOMPARE(defaults.batch ? BatchCounts(*defaults.batch, 200) : Counts{}, batches);
        // Joins the number and its percent sign back into the text of the row, so that 5 and 5%
        // cannot pass for each other.
        QCOMPARE(defaults.maxFailures ? QString::number(defaults.maxFailures->value) +
                                            (defaults.maxFailures->percent ? "%" : "")
                                      : QString(),
                 limit);
    }

    // Each row is one site with one thing wrong, and faults() insists on exactly one fault.
    // Whatever else a row needs must therefore be right, down to an empty [doors] table where the
    // doors do not matter. Lines and columns count from 1. A fault about a value points at where
    // the value starts, and one about an unknown or missing member at a key, or at the file's
    // start when the top table lacks one.
    void faults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<SiteFault::Kind>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("fact"); // the name, nearest name or path the fault gives

        const QString groups = "[groups.lobby]\nsettings = \"lobby.json\"\n"
                               "[groups.garage]\nsettings = \"garage.json\"\n";
        const QString servers = "[servers.gw-east]\nhost = \"10.0.4.17\"\n";
        using K = SiteFault::Kind;
        // The second line has nine characters; column 10 is its end, where the inline table breaks
        // off.
        QTest::newRow("not TOML") << "name = \"x\"\ndoors = {\n" << K::Syntax << 2 << 10 << "";
        // The place is the key's, and the fault offers the known member nearest to it.
        QTest::newRow("unknown top member") << "nmae = \"x\"\n" + groups + "[doors]\n"
                                            << K::UnknownMember << 1 << 1 << "name";
        QTest::newRow("unknown group")
            << groups + "[doors]\nd1 = { port = \"/dev/ttyUSB0\", group = \"lobyb\" }\n"
            << K::UnknownGroup << 6 << 39 << "lobby";
        // The place is the start of the port's text, not of the server's name inside it, while the
        // nearest name is that of the server alone.
        QTest::newRow("unknown server")
            << servers + groups +
                   "[doors]\nd1 = { port = \"rfc2217://gw-eats:7004\", group = \"lobby\" }\n"
            << K::UnknownServer << 8 << 15 << "gw-east";
        // The later of the two doors is at fault, at its port, and the fault names the earlier
        // one.
        QTest::newRow("two doors on one port")
            << groups + "[doors]\nd1 = { port = \"/dev/ttyUSB0\", group = \"lobby\" }\n"
                        "d2 = { port = \"/dev/ttyUSB0\", group = \"garage\" }\n"
            << K::PortTakenTwice << 7 << 15 << "d1";
        QTest::newRow("two doors on one server port by two names")
            << servers + groups +
                   "[doors]\nd1 = { port = \"rfc2217://gw-east:7004\", group = \"lobby\" }\n"
                   "d2 = { port = \"tcp://10.0.4.17:7004\", group = \"garage\" }\n"
            << K::PortTakenTwice << 9 << 15 << "d1";
        // The quotes make this a valid TOML key, so it is the site's rule for names, not TOML,
        // that refuses it.
        QTest::newRow("door name with a blank")
            << groups + "[doors]\n\"lobby east\" = { port = \"/dev/ttyUSB0\", group = \"lobby\" }\n"
            << K::BadName << 6 << 1 << "lobby east";
        // Quoted, the dot is part of one key and opens no deeper table. Column 9 is the key
        // itself, after "[groups.".
        QTest::newRow("group name with a dot")
            << "[groups.\"car.park\"]\nsettings = \"garage.json\"\n[doors]\n"
            << K::BadName << 1 << 9 << "car.park";
        QTest::newRow("missing settings file")
            << "[groups.lobby]\nsettings = \"lobby-missing.json\"\n[doors]\n"
            << K::FileUnreadable << 2 << 12 << "/site/lobby-missing.json";
        QTest::newRow("missing ROM file") << "[groups.lobby]\nsettings = \"lobby.json\"\nfirmware "
                                             "= { rom = \"VR7-9.ROM\", version = \"9\" }\n"
                                             "[doors]\n"
                                          << K::FileUnreadable << 3 << 20 << "/site/VR7-9.ROM";
        QTest::newRow("not a ROM file") << "[groups.lobby]\nsettings = \"lobby.json\"\nfirmware = "
                                           "{ rom = \"bad.ROM\", version = \"9\" }\n"
                                           "[doors]\n"
                                        << K::RomRefused << 3 << 20 << "/site/bad.ROM";
        QTest::newRow("downgrade not true or false")
            << "[groups.lobby]\nsettings = \"lobby.json\"\nfirmware = { rom = \"VR7-1.07.ROM\", "
               "version = \"1.07\", downgrade = \"yes\" }\n[doors]\n"
            << K::WrongType << 3 << 66 << "downgrade";
        // The place is in the site, where the file is named, not inside the settings file. What
        // was wrong in there travels in the fault, as refusalsCarryTheirReasons shows.
        QTest::newRow("settings file write refuses")
            << "[groups.lobby]\nsettings = \"broken.json\"\n[doors]\n"
            << K::SettingsRefused << 2 << 12 << "/site/broken.json";
        QTest::newRow("settings with a CR") << "[groups.lobby]\nsettings = \"cr.json\"\n[doors]\n"
                                            << K::SettingsControl << 2 << 12 << "/site/cr.json";
        // "{}" is a valid settings file, but a group whose file sets nothing is refused.
        QTest::newRow("settings giving nothing")
            << "[groups.lobby]\nsettings = \"empty.json\"\n[doors]\n"
            << K::SettingsEmpty << 2 << 12 << "/site/empty.json";
        // What is missing has no place of its own, so the door's key stands for it.
        QTest::newRow("door without a group")
            << groups + "[doors]\nd1 = { port = \"/dev/ttyUSB0\" }\n"
            << K::MissingMember << 6 << 1 << "group";
        QTest::newRow("door's port not a text")
            << groups + "[doors]\nd1 = { port = 7004, group = \"lobby\" }\n"
            << K::WrongType << 6 << 15 << "port";
        QTest::newRow("network port without a port number")
            << groups + "[doors]\nd1 = { port = \"rfc2217://10.0.4.17\", group = \"lobby\" }\n"
            << K::BadPort << 6 << 15 << "d1";
        // The right member is there as well, so the misspelt one is the only fault; without it the
        // door would also lack a group.
        QTest::newRow("unknown door member") << groups + "[doors]\nd1 = { port = \"/dev/ttyUSB0\", "
                                                         "grop = \"lobby\", group = \"lobby\" }\n"
                                             << K::UnknownMember << 6 << 31 << "group";
        // The empty last column means that the fact is not checked; only kind and place are.
        QTest::newRow("unknown server member")
            << "[servers.gw]\nhost = \"10.0.0.1\"\npassword = \"x\"\n[doors]\n"
            << K::UnknownMember << 3 << 1 << "";
        QTest::newRow("missing credentials file")
            << "[servers.gw]\nhost = \"10.0.0.1\"\nca = \"certs/none.crt\"\n[doors]\n"
            << K::FileUnreadable << 3 << 6 << "/site/certs/none.crt";
        QTest::newRow("pin of the wrong shape")
            << "[servers.gw]\nhost = \"10.0.0.1\"\npin = \"md5:00\"\n[doors]\n"
            << K::BadPin << 3 << 7 << "gw";
        // A certificate and its key are taken only together. The half that is given is where the
        // fault points.
        QTest::newRow("certificate without its key")
            << "[servers.gw]\nhost = \"10.0.0.1\"\ncert = \"certs/tech.crt\"\n[doors]\n"
            << K::CredentialsHalf << 3 << 8 << "gw";
        // A site needs a [doors] table, though it may be an empty one, as other rows here have it.
        // The top table has no key to point at, so the place is the file's start.
        QTest::newRow("no doors at all") << groups << K::MissingMember << 1 << 1 << "doors";
        // Every port name a command would refuse is refused here, where it is written.
        QTest::newRow("a scheme no command takes")
            << groups + "[doors]\nd1 = { port = \"ftp://127.0.0.1:4001\", group = \"lobby\" }\n"
            << K::BadPort << 6 << 15 << "d1";
        // The old inet_aton would read 127.1 as 127.0.0.1. Here an IPv4 address has to be written
        // with its four numbers.
        QTest::newRow("an IPv4 address cut short")
            << groups + "[doors]\nd1 = { port = \"tcp://127.1:4001\", group = \"lobby\" }\n"
            << K::BadPort << 6 << 15 << "d1";
        QTest::newRow("a path after the port")
            << groups + "[doors]\nd1 = { port = \"tcp://10.0.0.1:4001/x\", group = \"lobby\" }\n"
            << K::BadPort << 6 << 15 << "d1";
        QTest::newRow("server host empty") << "[servers.gw]\nhost = \"\"\n[doors]\n"
                                           << K::BadHost << 2 << 8 << "gw";
        QTest::newRow("server host with a blank and a slash")
            << "[servers.gw]\nhost = \"a b/c\"\n[doors]\n"
            << K::BadHost << 2 << 8 << "gw";
        // The blank is not trimmed away: a host is refused as it is written.
        QTest::newRow("server host with a trailing blank")
            << "[servers.gw]\nhost = \"127.0.0.2 \"\n[doors]\n"
            << K::BadHost << 2 << 8 << "gw";
        // Two spellings of one device server's address are one port.
        QTest::newRow("localhost and 127.0.0.1")
            << groups + "[doors]\nd1 = { port = \"tcp://localhost:4001\", group = \"lobby\" }\n"
                        "d2 = { port = \"rfc2217://127.0.0.1:4001\", group = \"garage\" }\n"
            << K::PortTakenTwice << 7 << 15 << "d1";
        QTest::newRow("an IPv4 address mapped into IPv6")
            << groups + "[doors]\nd1 = { port = \"tcp://127.0.0.1:4001\", group = \"lobby\" }\n"
                        "d2 = { port = \"tcp://[::ffff:127.0.0.1]:4001\", group = \"garage\" }\n"
            << K::PortTakenTwice << 7 << 15 << "d1";
        QTest::newRow("two spellings of one IPv6 address")
            << groups + "[doors]\nd1 = { port = \"tcp://[::1]:4001\", group = \"lobby\" }\n"
                        "d2 = { port = \"tcp://[0:0:0:0:0:0:0:1]:4001\", group = \"garage\" }\n"
            << K::PortTakenTwice << 7 << 15 << "d1";
        QTest::newRow("a server and a name of the hosts file")
            << "[servers.gw]\nhost = \"10.0.4.17\"\n" + groups +
                   "[doors]\nd1 = { port = \"tcp://gw:4001\", group = \"lobby\" }\n"
                   "d2 = { port = \"tcp://GW-East.example:4001\", group = \"garage\" }\n"
            << K::PortTakenTwice << 9 << 15 << "d1";
        // The first batch is right and the second is of no door; the place is still the start of
        // the whole text, since it is refused as one value.
        QTest::newRow("a batch of no door") << "[apply]\nbatch = \"1,0\"\n" + groups + "[doors]\n"
                                            << K::ApplyValueRefused << 2 << 9 << "batch";
        QTest::newRow("a bound over every door")
            << "[apply]\nmax_failures = \"150%\"\n" + groups + "[doors]\n"
            << K::ApplyValueRefused << 2 << 16 << "max_failures";
        // A whole number out of range is a refused value, while the fraction in the next row is a
        // wrong type.
        QTest::newRow("a negative bound") << "[apply]\nmax_failures = -1\n" + groups + "[doors]\n"
                                          << K::ApplyValueRefused << 2 << 16 << "max_failures";
        QTest::newRow("a bound of a fraction")
            << "[apply]\nmax_failures = 1.5\n" + groups + "[doors]\n"
            << K::WrongType << 2 << 16 << "max_failures";
        QTest::newRow("unknown member of [apply]")
            << "[apply]\nbtach = \"1,100%\"\n" + groups + "[doors]\n"
            << K::UnknownMember << 2 << 1 << "batch";
        // A door's own settings: what a settings object holds, each fault where it stands.
        const QString setOn = groups + "[doors]\nd1 = { port = \"/dev/ttyUSB0\", group = "
                                       "\"lobby\", set = ";
        // In these rows the value of "set" begins at column 54. With the "{ " before it, the first
        // member inside begins at 56, from which the later columns can be counted.
        QTest::newRow("a door's settings not a table") << setOn + "34 }\n"
                                                       << K::WrongType << 6 << 54 << "set";
        // The place is that of the value inside the table, 12 columns after the table's start, not
        // that of "set".
        QTest::newRow("a door's setting of the wrong kind")
            << setOn + "{ wiegand = \"x\" } }\n"
            << K::SettingsRefused << 6 << 66 << "d1";
        // A misspelt member in here is a refusal of the settings, named by the door, not the
        // UnknownMember that the door's own table gives. It still points at the key.
        QTest::newRow("an unknown member of a door's settings")
            << setOn + "{ no_card = \"\", wiegnad = 34 } }\n"
            << K::SettingsRefused << 6 << 70 << "d1";
        // TOML turns the escape into a real carriage return, which is refused as it is in a
        // settings file.
        QTest::newRow("a door's format with a CR")
            << setOn + "{ formats = { mifare = \"a\\rb\" } } }\n"
            << K::SettingsControl << 6 << 77 << "d1";
        QTest::newRow("a door's format for no family")
            << setOn + "{ formats = { mifre = \"%08X\" } } }\n"
            << K::SettingsRefused << 6 << 68 << "d1";
        QTest::newRow("a door's list of four argument lists")
            << setOn + "{ arguments = [\"a\", \"b\", \"c\", \"d\"] } }\n"
            << K::SettingsRefused << 6 << 68 << "d1";
        // Formats given as a list are five, and the fault points at the third, the one entry that
        // is not empty. A character beyond a single-byte code page cannot be sent as one byte.
        QTest::newRow("a door's format the code page cannot hold")
            << setOn + "{ formats = [\"\", \"\", \"\\U0001F600\", \"\", \"\"] } }\n"
            << K::SettingsRefused << 6 << 75 << "d1";
        // Without quotes TOML reads this as a date, a type that JSON does not have, so it can come
        // up only in a site file.
        QTest::newRow("a door's date for a byte order") << setOn + "{ byte_order = 1979-05-27 } }\n"
                                                        << K::SettingsRefused << 6 << 69 << "d1";
        QTest::newRow("a door's Wiegand type no reader offers")
            << setOn + "{ wiegand = 27 } }\n"
            << K::SettingsRefused << 6 << 66 << "d1";
        // "version" is taken as a member but sets nothing, so the table counts as empty. The fault
        // stands at the table, since no single member is wrong.
        QTest::newRow("a door's settings giving nothing") << setOn + "{ version = \"1.07\" } }\n"
                                                          << K::SettingsEmpty << 6 << 54 << "d1";
        // One digit short of the 64 that 32 bytes need, so the length is checked and not just the
        // prefix.
        QTest::newRow("a pin of 63 digits")
            << "[servers.gw]\nhost = \"10.0.0.1\"\npin = \"sha256:" + QString(63, 'a') +
                   "\"\n[doors]\n"
            << K::BadPin << 3 << 7 << "gw";
    }
    void faults()
    {
        QFETCH(QString, text);
        QFETCH(SiteFault::Kind, kind);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, fact);
        const auto read = ReadSite(text.toStdString(), "/site/site.toml", filesOf(kFiles));
        // A pointer, so that a site taken by mistake ends with a message and not with the
        // exception of std::get.
        const auto* faults = std::get_if<std::vector<SiteFault>>(&read);
        QVERIFY2(faults, "the site was taken");
        // More than one fault would mean that one slip is reported twice, or that it brings on
        // others.
        QCOMPARE(int(faults->size()), 1);
        const SiteFault& f = faults->front();
        QCOMPARE(f.kind, kind);
        QCOMPARE(f.where.line, line);
        QCOMPARE(f.where.column, column);
        if (!fact.isEmpty()) {
            // A row gives one fact without saying which field holds it, since that differs by
            // kind: a nearest name, a path, the other door of a shared port. It is enough that one
            // of the five is equal to it.
            const QStringList facts{QString::fromStdString(f.name),
                                    QString::fromStdString(f.nearest),
                                    QString::fromStdString(f.path), QString::fromStdString(f.other),
                                    QString::fromStdString(f.member)};
            QVERIFY2(facts.contains(fact), qPrintable(facts.join('|')));
        }
    }

    // A site over several files: what each row's files make of the site, its doors in
    // order ("name=port") or its one fault, at "FILE:LINE:COLUMN" (FILE empty for the site
    // file itself).
    void includes_data()
    {
        // A row has either doors or a fault. With doors, the place stays empty and the kind is not
        // looked at; with a fault, the list of doors stays empty.
        QTest::addColumn<FileTable>("files"); // the site file is /site/site.toml
        QTest::addColumn<QStringList>("doors");
        QTest::addColumn<SiteFault::Kind>("kind");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("fact"); // the name, path, chain or other place the fault gives

        const std::string lobby = "[groups.lobby]\nsettings = \"lobby.json\"\n";
        const auto door = [](const std::string& name, const std::string& port,
                             const std::string& group = "lobby") {
            return name + " = { port = \"" + port + "\", group = \"" + group + "\" }\n";
        };
        const auto site = [&](const std::string& include, const std::string& rest = {}) {
            return "include = [" + include + "]\n" + lobby + rest;
        };
        using K = SiteFault::Kind;
        const auto K0 = K::Syntax; // unused where the row has doors
        // The site file's doors come first, although its include is written above them.
        QTest::newRow("a name, its doors after the site file's")
            << FileTable{{"/site/site.toml",
                          site("\"building-a.toml\"", "[doors]\n" + door("d1", "/dev/ttyS1"))},
                         {"/site/building-a.toml", "[doors]\n" + door("a1", "/dev/ttyS2")}}
            << QStringList{"d1=/dev/ttyS1", "a1=/dev/ttyS2"} << K0 << ""
            << "";
        // The files that must be passed over hold "[[[", which is not TOML: reading one would show
        // as a Syntax fault. East comes before west by sorting, as the list of the folder arrives
        // in reverse.
        QTest::newRow("a pattern, sorted, hidden and other files left out")
            << FileTable{{"/site/site.toml", site("\"wings/*.toml\"")},
                         {"/site/wings/west.toml", "[doors]\n" + door("w1", "/dev/ttyS3")},
                         {"/site/wings/east.toml", "[doors]\n" + door("e1", "/dev/ttyS4")},
                         {"/site/wings/.draft.toml", "[[["},
                         {"/site/wings/notes.txt", "[[["}}
            << QStringList{"e1=/dev/ttyS4", "w1=/dev/ttyS3"} << K0 << ""
            << "";
        // The pattern also matches the site file, and in a.toml it matches a.toml itself. Files
        // that are already being read are left out of a pattern, where naming them outright is a
        // loop, as in rows below. Both patterns match b.toml, and its door comes once.
        QTest::newRow("a pattern takes no file on its way")
            << FileTable{{"/site/site.toml", site("\"*.toml\"")},
                         {"/site/a.toml",
                          "include = [\"*.toml\"]\n[doors]\n" + door("a1", "/dev/ttyS1")},
                         {"/site/b.toml", "[doors]\n" + door("b1", "/dev/ttyS2")}}
            << QStringList{"a1=/dev/ttyS1", "b1=/dev/ttyS2"} << K0 << ""
            << "";
        // The folder "north" matches the star but has no doors.toml. It is passed over without a
        // fault, and its other file is not opened.
        QTest::newRow("a pattern in a folder's place")
            << FileTable{{"/site/site.toml", site("\"*/doors.toml\"")},
                         {"/site/west/doors.toml", "[doors]\n" + door("w1", "/dev/ttyS3")},
                         {"/site/east/doors.toml", "[doors]\n" + door("e1", "/dev/ttyS4")},
                         {"/site/north/other.toml", "[[["}}
            << QStringList{"e1=/dev/ttyS4", "w1=/dev/ttyS3"} << K0 << ""
            << "";
        // Both the settings file and the serial path are found from /site/wings, the folder of the
        // file that names them, not from the site file's.
        QTest::newRow("relative paths from the included file's folder")
            << FileTable{{"/site/site.toml", site("\"wings/east.toml\"")},
                         {"/site/wings/east.toml", "[groups.east]\nsettings = \"east.json\"\n"
                                                   "[doors]\n" +
                                                       door("e1", "pty/e1", "east")},
                         {"/site/wings/east.json", R"({"wiegand":26})"}}
            << QStringList{"e1=/site/wings/pty/e1"} << K0 << ""
            << "";
        // Were common.toml read once for each include, its server would be declared twice. The
        // door in b.toml still finds that server, so the names of a site are shared by its files.
        QTest::newRow("includes of includes, a file reached twice read once")
            << FileTable{{"/site/site.toml", site("\"a.toml\", \"b.toml\"")},
                         {"/site/a.toml",
                          "include = [\"common.toml\"]\n[doors]\n" + door("a1", "/dev/ttyS1")},
                         {"/site/b.toml",
                          "include = [\"common.toml\"]\n[doors]\n" + door("b1", "tcp://gw:4001")},
                         {"/site/common.toml", "[servers.gw]\nhost = \"10.0.0.9\"\n"}}
            << QStringList{"a1=/dev/ttyS1", "b1=tcp://10.0.0.9:4001"} << K0 << ""
            << "";

        QTest::newRow("a name that is not there")
            << FileTable{{"/site/site.toml", site("\"building-b.toml\"", "[doors]\n")}}
            << QStringList{} << K::FileUnreadable << ":1:12"
            << "/site/building-b.toml";
        // A pattern without a match is refused, so that a slip in it cannot quietly drop a whole
        // wing's doors. The kind is not the one for a plain name that is missing.
        QTest::newRow("a pattern that matches nothing")
            << FileTable{{"/site/site.toml", site("\"wings/*.tml\"", "[doors]\n")},
                         {"/site/wings/east.toml", "[doors]\n"}}
            << QStringList{} << K::IncludeRefused << ":1:12"
            << "/site/wings/*.tml";
        // The column is 37, not the 39 of faults_data, as this port is two characters shorter. The
        // nearest name comes from the group in the site file.
        QTest::newRow("a fault in an included file, at its own place")
            << FileTable{{"/site/site.toml", site("\"wings/east.toml\"")},
                         {"/site/wings/east.toml",
                          "\n[doors]\n" + door("e1", "/dev/ttyS4", "lobyb")}}
            << QStringList{} << K::UnknownGroup << "/site/wings/east.toml:3:37"
            << "lobby";
        QTest::newRow("a door's settings in an included file, at their own place")
            << FileTable{{"/site/site.toml", site("\"wings/east.toml\"")},
                         {"/site/wings/east.toml",
                          "[doors.e1]\nport = \"/dev/ttyS4\"\ngroup = \"lobby\"\n"
                          "set = { wiegand = \"x\" }\n"}}
            << QStringList{} << K::SettingsRefused << "/site/wings/east.toml:4:19"
            << "e1";
        QTest::newRow("not TOML in an included file")
            << FileTable{{"/site/site.toml", site("\"a.toml\"", "[doors]\n")},
                         {"/site/a.toml", "doors = {\n"}}
            << QStringList{} << K::Syntax << "/site/a.toml:1:10"
            << "";
        QTest::newRow("a door named in two files")
            << FileTable{{"/site/site.toml",
                          site("\"a.toml\"", "[doors]\n" + door("d1", "/dev/ttyS1"))},
                         {"/site/a.toml", "[doors]\n" + door("d1", "/dev/ttyS2")}}
            << QStringList{} << K::NameTakenTwice << "/site/a.toml:2:1"
            << ":5:1";
        QTest::newRow("a group named in two files")
            << FileTable{{"/site/site.toml", site("\"a.toml\"", "[doors]\n")},
                         {"/site/a.toml", "\n" + lobby}}
            << QStringList{} << K::NameTakenTwice << "/site/a.toml:2:9"
            << ":2:9";
        // The fault carries the way round, from the site file to the include that closes the loop.
        QTest::newRow("a loop") << FileTable{{"/site/site.toml", site("\"a.toml\"", "[doors]\n")},
                                             {"/site/a.toml", "include = [\"site.toml\"]\n"}}
                                << QStringList{} << K::IncludeRefused << "/site/a.toml:1:12"
                                << "/site/site.toml>/site/a.toml>/site/site.toml";
        // "./a.toml" is recognised as the file being read, so paths are put in plain form before
        // they are compared.
        QTest::newRow("a file including itself")
            << FileTable{{"/site/site.toml", site("\"a.toml\"", "[doors]\n")},
                         {"/site/a.toml", "include = [\"./a.toml\"]\n"}}
            << QStringList{} << K::IncludeRefused << "/site/a.toml:1:12"
            << "/site/site.toml>/site/a.toml>/site/a.toml";
        // The record belongs to the site as a whole, so only the site file may name it; the same
        // goes for [apply] in the next row.
        QTest::newRow("the record in an included file")
            << FileTable{{"/site/site.toml", site("\"a.toml\"", "[doors]\n")},
                         {"/site/a.toml", "record = \"a-record.jsonl\"\n"}}
            << QStringList{} << K::TopFileOnly << "/site/a.toml:1:10"
            << "record";
        QTest::newRow("[apply] in an included file")
            << FileTable{{"/site/site.toml", site("\"a.toml\"", "[doors]\n")},
                         {"/site/a.toml", "[apply]\nbatch = \"1\"\n"}}
            << QStringList{} << K::TopFileOnly << "/site/a.toml:1:1"
            << "apply";
        QTest::newRow("include not a list")
            << FileTable{{"/site/site.toml", "include = \"a.toml\"\n[doors]\n"}} << QStringList{}
            << K::WrongType << ":1:11"
            << "include";
        QTest::newRow("an entry not a text")
            << FileTable{{"/site/site.toml", "include = [1]\n[doors]\n"}} << QStringList{}
            << K::WrongType << ":1:12"
            << "include";

        // Each file includes the next, and the last one names f41.toml, which is not there. The
        // limit is met long before that: the site file and f1 to f31 are 32 files deep, and the
        // include of f32 in f31 is refused.
        FileTable deep{{"/site/site.toml", site("\"f1.toml\"", "[doors]\n")}};
        for (int i = 1; i <= 40; ++i)
            deep["/site/f" + std::to_string(i) + ".toml"] =
                "include = [\"f" + std::to_string(i + 1) + ".toml\"]\n";
        QTest::newRow("includes 40 files deep")
            << deep << QStringList{} << K::IncludeRefused << "/site/f31.toml:1:12"
            << "/site/f32.toml";
        // Padding the numbers to four digits makes the sorted order the numeric one, so the first
        // file over the limit is known: the site file and f0000 to f0998 are 1,000 files, and
        // f0999 is one too many. Empty files are valid TOML, so nothing else can be at fault.
        FileTable many{{"/site/site.toml", site("\"many/*.toml\"", "[doors]\n")}};
        for (int i = 0; i < 1200; ++i)
            many[QString("/site/many/f%1.toml").arg(i, 4, 10, QChar('0')).toStdString()] = "";
        // The site file and 999 others make the 1,000 files a site may be read from.
        QTest::newRow("more files than a site is read from")
            << many << QStringList{} << K::IncludeRefused << ":1:12"
            << "/site/many/f0999.toml";
        // One byte over the limit, and all of it a comment, so that its size is the only thing to
        // refuse.
        QTest::newRow("an included file too large")
            << FileTable{{"/site/site.toml", site("\"a.toml\"", "[doors]\n")},
                         {"/site/a.toml", std::string(kMaxSiteFileBytes + 1, '#')}}
            << QStringList{} << K::IncludeRefused << ":1:12"
            << "/site/a.toml";
    }
    void includes()
    {
        QFETCH(FileTable, files);
        QFETCH(QStringList, doors);
        QFETCH(SiteFault::Kind, kind);
        QFETCH(QString, place);
        QFETCH(QString, fact);
        // emplace leaves a path that is already there alone, so a row's own files win over the
        // common ones.
        for (const auto& [path, text] : kFiles)
            files.emplace(path, text);
        const auto read =
            ReadSite(files.at("/site/site.toml"), "/site/site.toml", filesAndFoldersOf(files));
        // The file is empty for the site file itself, which gives places such as ":1:12".
        const auto placeText = [](const SourcePlace& at) {
            return QString("%1:%2:%3")
                .arg(QString::fromStdString(at.file))
                .arg(at.line)
                .arg(at.column);
        };
        if (const auto* faults = std::get_if<std::vector<SiteFault>>(&read)) {
            // With doors expected, a fault ends the test here, and the message says where it is
            // and of what kind.
            QVERIFY2(doors.isEmpty(), qPrintable(placeText(faults->front().where) + " kind " +
                                                 QString::number(int(faults->front().kind))));
            QCOMPARE(int(faults->size()), 1);
            const SiteFault& f = faults->front();
            QCOMPARE(f.kind, kind);
            QCOMPARE(placeText(f.where), place);
            QStringList chain;
            for (const std::string& file : f.chain)
                chain << QString::fromStdString(file);
            // The chain is joined with ">", so a loop can be given as one text in the row. The
            // last entry is the other place of a name taken twice.
            const QStringList facts{QString::fromStdString(f.name),
                                    QString::fromStdString(f.nearest),
                                    QString::fromStdString(f.path),
                                    QString::fromStdString(f.member),
                                    chain.join('>'),
                                    placeText(f.otherWhere)};
            QVERIFY2(fact.isEmpty() || facts.contains(fact), qPrintable(facts.join('|')));
            return;
        }
        // A row that expects a fault has its place filled in, so arriving here with one means that
        // the site was wrongly accepted.
        QVERIFY2(place.isEmpty(), "the site was taken");
        const Site& site = std::get<Site>(read);
        QStringList got;
        for (const SiteDoor& d : site.doors)
            got << QString::fromStdString(d.name + "=" + d.resolvedPort);
        QCOMPARE(got, doors);
        // Every file read, the site file first, with its bytes, for a digest of the whole.
        QCOMPARE(site.sources.front().path, std::string("/site/site.toml"));
        // The files are found by the path that each source gives, so a wrong path or a changed
        // text would both end the test.
        for (const SiteSourceFile& source : site.sources)
            QCOMPARE(source.text, files.at(source.path));
    }

    // Nesting far beyond any site's is refused where it starts to be too deep, before the
    // TOML reader recurses into it (40,000 levels ran it out of stack).
    void tooDeep_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        // Far above the limit, so that a check made only after the TOML reader had recursed would
        // not survive these rows.
        const int deep = 40000;
        QByteArray dotted;
        // Makes "a.a.a": the letters stand at odd columns and dot number n at column 2n, where it
        // opens level n + 1.
        for (int i = 0; i < deep; ++i)
            dotted += i == 0 ? "a" : ".a";
        const int limitColumn = 2 * kSiteNestingLimit; // the dot that opens one level too many
        // One bracket in front moves the columns by one, and the two of the next row by two.
        QTest::newRow("table header") << "# deep\n[" + dotted + "]\n" << 2 << limitColumn + 1;
        QTest::newRow("array of tables header") << "[[" + dotted + "]]\n" << 1 << limitColumn + 2;
        QTest::newRow("dotted key") << dotted + " = 1\n" << 1 << limitColumn;
        // The header already takes one level, so the key reaches the limit one dot, or two
        // columns, earlier.
        QTest::newRow("dotted key under a header") << "[doors]\n" + dotted + " = 1\n"
                                                   << 2 << limitColumn - 2;
        // The nth brace is at column 3n + 2: the first at 5, and three more for each "{a=". The
        // key x is a level itself, so the brace that is one too many is number kSiteNestingLimit.
        QTest::newRow("inline tables") << "x = " + QByteArray("{a=").repeated(deep) + "1" +
                                              QByteArray("}").repeated(deep) + "\n"
                                       << 1 << 3 * kSiteNestingLimit + 2;
        // Counted in the same way, with one column for each bracket: the nth is at n + 4.
        QTest::newRow("arrays") << "x = " + QByteArray("[").repeated(deep) +
                                       QByteArray("]").repeated(deep) + "\n"
                                << 1 << kSiteNestingLimit + 4;
        QTest::newRow("quoted keys with dots count once")
            << "[\"" + dotted + "\".b]\nx = \"" + dotted + "\"\n"
            << 0 << 0;
    }
    void tooDeep()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(int, column);
        const auto read = ReadSite(text.toStdString(), "/site/site.toml", filesOf(kFiles));
        // Also the quoted row must be refused, if for another reason: std::get throws when the
        // site was taken.
        const auto& faults = std::get<std::vector<SiteFault>>(read);
        if (line == 0) {
            QVERIFY(faults.front().kind != SiteFault::Kind::TooDeep);
            return;
        }
        QCOMPARE(int(faults.size()), 1);
        QCOMPARE(faults.front().kind, SiteFault::Kind::TooDeep);
        QCOMPARE(faults.front().where, (SourcePlace{line, column}));
    }

    // Written as openssl prints a fingerprint (and as --pin takes it): a colon between bytes.
    void pinWithColons()
    {
        // Becomes "A0:A1:" and so on up to "BF", 32 bytes. The digits are capitals, so this also
        // shows that a pin's case does not matter, unlike that of a digest in a saved plan.
        QString hex;
        for (int i = 0; i < 32; ++i)
            hex += (i ? ":" : "") + QString("%1").arg(0xA0 + i, 2, 16).toUpper();
        const auto read =
            ReadSite(("[servers.gw]\nhost = \"10.0.0.1\"\npin = \"sha256:" + hex + "\"\n[doors]\n")
                         .toStdString(),
                     "/site/site.toml", filesOf(kFiles));
        QVERIFY(std::holds_alternative<Site>(read));
    }

    // A serial path of the site's own is found from the site file's folder, wherever the
    // command runs; a bare device name stays the system's.
    void relativeSerialPaths()
    {
        // The site file is in /site/east. "../pty/d14" becomes /site/pty/d14, with the dots worked
        // out, and "pty/d15" becomes /site/east/pty/d15. "ttyUSB0" has no slash, which is what
        // marks a bare device name.
        const auto read = ReadSite("[groups.g]\nsettings = \"/site/lobby.json\"\n[doors]\n"
                                   "d1 = { port = \"../pty/d14\", group = \"g\" }\n"
                                   "d2 = { port = \"pty/d15\", group = \"g\" }\n"
                                   "d3 = { port = \"ttyUSB0\", group = \"g\" }\n",
                                   "/site/east/site.toml", filesOf(kFiles));
        const auto* site = std::get_if<Site>(&read);
        QVERIFY(site);
        QCOMPARE(site->doors[0].resolvedPort, std::string("/site/pty/d14"));
        // The port as written is kept beside the resolved one.
        QCOMPARE(site->doors[0].port, std::string("../pty/d14"));
        QCOMPARE(site->doors[1].resolvedPort, std::string("/site/east/pty/d15"));
        QCOMPARE(site->doors[2].resolvedPort, std::string("ttyUSB0"));
        // A door is found by its port as the site writes it. The result points into the site's own
        // list, hence the comparison of addresses.
        QCOMPARE(site->doorOnPort("../pty/d14"), &site->doors[0]);
    }

    // The nearest name for a slip: two neighbouring letters swapped is one slip.
    void nearestName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("nearest");
        // From "gw-tsl" one changed letter gives "gw-tel" and one swap gives "gw-tls". Counted as
        // two changes the swap would lose; counted as one it ties, and has to win although it is
        // listed second.
        QTest::newRow("swapped letters beat a changed one")
            << "gw-tsl" << QStringList{"gw-tel", "gw-tls"} << "gw-tls";
        // In a name of two letters a swap touches every letter, and is still near enough.
        QTest::newRow("swapped letters in a short name") << "ab" << QStringList{"ba", "cd"} << "ba";
        QTest::newRow("a changed letter") << "lobyb" << QStringList{"lobby"} << "lobby";
        // Five characters are missing, far more than a slip; a candidate that begins with the
        // given name counts as near all the same.
        QTest::newRow("cut short") << "lobby" << QStringList{"lobby-east"} << "lobby-east";
        QTest::newRow("nothing near") << "boiler" << QStringList{"lobby"} << "";
    }
    void nearestName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, candidates);
        QFETCH(QString, nearest);
        std::vector<std::string> given;
        for (const QString& c : candidates)
            given.push_back(c.toStdString());
        const auto got = NearestName(name.toStdString(), given);
        QCOMPARE(QString::fromStdString(got.value_or("")), nearest);
    }

    // A refused settings or ROM file carries the refusal itself, for the front ends to word.
    void refusalsCarryTheirReasons()
    {
        // The fault holds the error of the settings reader, with its kind and the member, so a
        // front end can say more than that the file was refused.
        const auto settings = ReadSite("[groups.lobby]\nsettings = \"broken.json\"\n[doors]\n",
                                       "/site/site.toml", filesOf(kFiles));
        const auto& settingsFaults = std::get<std::vector<SiteFault>>(settings);
        QCOMPARE(settingsFaults.front().settingsError.kind,
                 SettingsFileError::Kind::NotWiegandBits);
        QCOMPARE(settingsFaults.front().settingsError.member, std::string("wiegand"));
        const auto rom = ReadSite("[groups.lobby]\nsettings = \"lobby.json\"\n"
                                  "firmware = { rom = \"bad.ROM\", version = \"9\" }\n[doors]\n",
                                  "/site/site.toml", filesOf(kFiles));
        QCOMPARE(std::get<std::vector<SiteFault>>(rom).front().romProblem, RomProblem::TooShort);
    }

    void everyFaultIsFoundInOneReading()
    {
        // One reading gives three faults that do not hide each other. The group's settings file is
        // missing, yet the group still counts as known, so door b is not told that its group is
        // unknown. Door a has an unknown group, yet its port counts as taken, so door b collides
        // with it. The faults come in the order of the file.
        const auto read = ReadSite("[groups.lobby]\nsettings = \"none.json\"\n[doors]\n"
                                   "a = { port = \"/dev/ttyS0\", group = \"lobbi\" }\n"
                                   "b = { port = \"/dev/ttyS0\", group = \"lobby\" }\n",
                                   "/site/site.toml", filesOf(kFiles));
        const auto& faults = std::get<std::vector<SiteFault>>(read);
        QCOMPARE(int(faults.size()), 3);
        QCOMPARE(faults[0].where.line, 2);
        QCOMPARE(faults[1].kind, SiteFault::Kind::UnknownGroup);
        QCOMPARE(faults[2].kind, SiteFault::Kind::PortTakenTwice);
    }

    void resolvesNames_data()
    {
        // Here names are given as on a command line, and the ports come back resolved, in order.
        // The fault is put into words by the test, so that kind, name and nearest name can be
        // compared as one text.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("fault"); // "unknown door NAME, nearest NEAR" or ""
        QTest::newRow("a door") << QStringList{"lobby-west"} << QStringList{"tls://10.0.4.17:7005"}
                                << "";
        QTest::newRow("a group, in the site's order")
            << QStringList{"@garage"}
            << QStringList{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X9-if00-port0",
                           "tcp://192.168.7.2:4001"}
            << "";
        // The door named first stays first; "@all" then adds the others in the site's order and
        // does not repeat it.
        QTest::newRow("all, each door once")
            << QStringList{"garage-exit", "@all"}
            << QStringList{"tcp://192.168.7.2:4001", "rfc2217://10.0.4.17:7004",
                           "tls://10.0.4.17:7005",
                           "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X9-if00-port0"}
            << "";
        // A port that belongs to no door is let through as it is, and the order of the names is
        // kept.
        QTest::newRow("a plain port beside a door")
            << QStringList{"/dev/ttyUSB3", "lobby-east"}
            << QStringList{"/dev/ttyUSB3", "rfc2217://10.0.4.17:7004"} << "";
        // A port written as in the site finds its door, and so comes back with the server's host
        // in place of its name.
        QTest::newRow("a door's port named as it is")
            << QStringList{"rfc2217://gw-east:7004"} << QStringList{"rfc2217://10.0.4.17:7004"}
            << "";
        QTest::newRow("a slip of the keyboard") << QStringList{"lobby-esat"} << QStringList{}
                                                << "unknown lobby-esat, nearest lobby-east";
        // Without "@" this is a door's name, although a group is called so; the nearest is
        // therefore a door. Two doors begin with it, and the first in the site's order is offered.
        QTest::newRow("a name cut short")
            << QStringList{"garage"} << QStringList{} << "unknown garage, nearest garage-gate";
        QTest::newRow("nothing near")
            << QStringList{"boiler-room"} << QStringList{} << "unknown boiler-room, nearest ";
        // The "@" stays on both names, so the nearest can be typed as it is shown.
        QTest::newRow("unknown group")
            << QStringList{"@garag"} << QStringList{} << "unknown group @garag, nearest @garage";
    }
    void resolvesNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, ports);
        QFETCH(QString, fault);
        // Kept in a variable for the whole test, as the targets may point at its doors.
        const Site site = readGood();
        std::vector<std::string> given;
        for (const QString& n : names)
            given.push_back(n.toStdString());
        const auto resolved = ResolveTargets(site, given);
        if (const auto* f = std::get_if<TargetFault>(&resolved)) {
            const QString text =
                QString("unknown %1%2, nearest %3")
                    .arg(f->kind == TargetFault::Kind::UnknownGroup ? "group " : "",
                         QString::fromStdString(f->name), QString::fromStdString(f->nearest));
            QCOMPARE(text, fault);
            return;
        }
        QVERIFY(fault.isEmpty());
        QStringList got;
        for (const SiteTarget& t : std::get<std::vector<SiteTarget>>(resolved))
            got << QString::fromStdString(t.port);
        QCOMPARE(got, ports);
    }

    // Patterns, exclusions and @failed over the doors lobby-east, lobby-west, garage-gate
    // and garage-exit: the doors chosen, by name, or the fault ("KIND NAME, nearest NEAR").
    void choosesDoors_data()
    {
        // A choice has three lists: the names, what is left out beside them, and the doors that
        // failed last time, which "@failed" stands for. A name that begins with "!" leaves out as
        // well.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("excluded"); // --exclude
        QTest::addColumn<QStringList>("failed");   // the doors whose latest apply failed
        QTest::addColumn<QStringList>("doors");
        QTest::addColumn<QString>("fault");
        const QStringList none;
        // The patterns are taken one after the other, and the site's order holds within each: the
        // first gives lobby-west, and the second then adds only lobby-east.
        QTest::newRow("a pattern, in the site's order")
            << QStringList{"*-west", "lobby-*"} << none << none
            << QStringList{"lobby-west", "lobby-east"} << "";
        QTest::newRow("one character and a set")
            << QStringList{"garage-?ate", "lobby-[ew]*"} << none << none
            << QStringList{"garage-gate", "lobby-east", "lobby-west"} << "";
        // A set that begins with "!" matches a character that is not in it, so "east" falls out
        // and "west" stays.
        QTest::newRow("a set left out")
            << QStringList{"lobby-[!e]*"} << none << none << QStringList{"lobby-west"} << "";
        // Exclusions are applied once the names are resolved, so one written first still takes its
        // door out of "@all".
        QTest::newRow("a door left out, after the names whatever the order")
            << QStringList{"!lobby-east", "@all"} << none << none
            << QStringList{"lobby-west", "garage-gate", "garage-exit"} << "";
        QTest::newRow("a group and a pattern left out")
            << QStringList{"@all", "!@garage", "!*-west"} << none << none
            << QStringList{"lobby-east"} << "";
        QTest::newRow("--exclude beside the names")
            << QStringList{"@all"} << QStringList{"garage-*", "lobby-west"} << none
            << QStringList{"lobby-east"} << "";
        QTest::newRow("a plain port left out")
            << QStringList{"/dev/ttyUSB3", "/dev/ttyUSB4", "!/dev/ttyUSB3"} << none << none
            << QStringList{"/dev/ttyUSB4"} << "";
        // The failed doors come in the site's order, not in that of the list. "gone" is no door of
        // this site and is dropped without a fault, as the record may outlive a door.
        QTest::newRow("failed doors, in the site's order")
            << QStringList{"@failed"} << none << QStringList{"garage-exit", "lobby-west", "gone"}
            << QStringList{"lobby-west", "garage-exit"} << "";
        QTest::newRow("failed doors left out")
            << QStringList{"@lobby", "!@failed"} << none << QStringList{"lobby-west"}
            << QStringList{"lobby-east"} << "";
        // As an exclusion an empty "@failed" is no fault, since there is nothing to leave out. As
        // the only name, in the next row, it is one, since nothing is chosen.
        QTest::newRow("none failed, none left out")
            << QStringList{"@lobby"} << QStringList{"@failed"} << none
            << QStringList{"lobby-east", "lobby-west"} << "";
        QTest::newRow("none failed")
            << QStringList{"@failed"} << none << none << none << "NoFailedDoor @failed, nearest ";
        // What is offered is a pattern that would match, not a single door.
        QTest::newRow("a pattern matching nothing, the nearest that would")
            << QStringList{"lobyb-*"} << none << none << none << "NoMatch lobyb-*, nearest lobby-*";
        QTest::newRow("a pattern matching nothing near")
            << QStringList{"boiler-*"} << none << none << none << "NoMatch boiler-*, nearest ";
        // A misspelt exclusion ends the whole choice. Passing over it would leave in the very door
        // that was meant to be left out.
        QTest::newRow("a slip in an exclusion")
            << QStringList{"@all", "!lobby-esat"} << none << none << none
            << "UnknownDoor lobby-esat, nearest lobby-east";
        QTest::newRow("a slip in --exclude") << QStringList{"@all"} << QStringList{"@garag"} << none
                                             << none << "UnknownGroup @garag, nearest @garage";
        // Each name is right, but nothing remains. That is a fault of its own and not an empty
        // list.
        QTest::newRow("every door left out") << QStringList{"@lobby"} << QStringList{"lobby-*"}
                                             << none << none << "AllExcluded @lobby, nearest ";
    }
    void choosesDoors()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, failed);
        QFETCH(QStringList, doors);
        QFETCH(QString, fault);
        const auto strings = [](const QStringList& list) {
            std::vector<std::string> out;
            for (const QString& s : list)
                out.push_back(s.toStdString());
            return out;
        };
        // In the order names, excluded, failed.
        const TargetChoice choice{strings(names), strings(excluded), strings(failed)};
        const Site site = readGood();
        const auto resolved = ResolveTargets(site, choice);
        if (const auto* f = std::get_if<TargetFault>(&resolved)) {
            // Indexed by the value of the kind, so the texts must stand in the order of
            // TargetFault::Kind. A kind added there has to be added here at the same position, or
            // the comparison reads the wrong text.
            const char* kinds[] = {"UnknownDoor", "UnknownGroup", "EmptyGroup",
                                   "NoMatch",     "NoFailedDoor", "AllExcluded"};
            QCOMPARE(QString("%1 %2, nearest %3")
                         .arg(kinds[int(f->kind)], QString::fromStdString(f->name),
                              QString::fromStdString(f->nearest)),
                     fault);
            return;
        }
        QVERIFY2(fault.isEmpty(), "no fault");
        QStringList got;
        // A target given as a plain port has no door, so its port stands for the name.
        for (const SiteTarget& t : std::get<std::vector<SiteTarget>>(resolved))
            got << QString::fromStdString(t.door ? t.door->name : t.port);
        QCOMPARE(got, doors);
    }

    // The shell's patterns, also over file names (a hidden file is not matched by '*').
    void shellPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("* matches nothing too") << "lobby-*"
                                               << "lobby-" << true;
        // The first star may try "X" and the second "Y", but the "c" then fails on "Z". Only by
        // letting the second star take "YbZ" does the pattern reach the end.
        QTest::newRow("* in the middle, tried again") << "a*b*c"
                                                      << "aXbYbZc" << true;
        QTest::newRow("* needs the rest") << "a*b*c"
                                          << "aXbYbZ" << false;
        // The whole name has to match: "d?" covers two characters, and "d10" has three.
        QTest::newRow("? is one") << "d?"
                                  << "d10" << false;
        QTest::newRow("a range") << "d[0-4]"
                                 << "d3" << true;
        QTest::newRow("out of the range") << "d[0-4]"
                                          << "d5" << false;
        QTest::newRow("a set not taken") << "d[!12]"
                                         << "d1" << false;
        // Right after the "[" a "]" is a member of the set and does not close it, so this set
        // holds "]" and "x".
        QTest::newRow("] first in a set") << "d[]x]"
                                          << "d]" << true;
        // Without its "]" the bracket opens no set and stands for itself.
        QTest::newRow("an unclosed [ is itself") << "d[1"
                                                 << "d[1" << true;
        // A star does not match a dot at the start of a name. The next row writes the dot out, and
        // the file is matched.
        QTest::newRow("a hidden file") << "*.toml"
                                       << ".draft.toml" << false;
        QTest::newRow("a hidden file asked for") << ".*.toml"
                                                 << ".draft.toml" << true;
    }
    void shellPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(MatchesShellPattern(pattern.toStdString(), name.toStdString()), matches);
    }

    void completionNames()
    {
        // The doors come first, then the groups with their "@", both in the site's order, and
        // "@all" last. "@lobby" before "@garage" shows that nothing is sorted.
        const auto names = SiteCompletionNames(readGood());
        QCOMPARE(names, (std::vector<std::string>{"lobby-east", "lobby-west", "garage-gate",
                                                  "garage-exit", "@lobby", "@garage", "@all"}));
    }

    // What apply would do: firmware when the version differs, then only the settings the
    // group gives that differ.
    void plansADoor()
    {
        // The plan is worked out from what the reader holds now. It is first taken for a reader
        // that is behind, then for one brought up to date, and last for a group without firmware.
        const Site site = readGood();
        ReaderSettings held;
        held.version = "1.06";
        // Wiegand 26 is what the group gives already, so it must not be in the plan; the older
        // version and the Mifare format are what differ.
        held.wiegandBits = 26;
        held.table.formats[Mifare] = "M:%08X";
        held.table.formats[Hid] = "H:%08X"; // not in the group's file: kept
        DoorPlan plan = PlanDoor(held, *site.group("lobby"), *site.door("lobby-east"));
        QVERIFY(plan.firmware);
        QCOMPARE(plan.versionWanted, std::string("1.07"));
        QCOMPARE(plan.settings, std::vector<std::string>{"ZFMM"});
        // Where the group gives no value, the wanted settings repeat the held one. Comparing the
        // two then shows no difference there, and nothing is written.
        QCOMPARE(plan.wanted.table.formats[Hid], std::string("H:%08X"));

        // The reader as the first plan would leave it. The Hid format still differs from an unset
        // one, but no file gives it, so there is nothing to do.
        held.version = "1.07";
        held.table.formats[Mifare] = "%08X";
        plan = PlanDoor(held, *site.group("lobby"), *site.door("lobby-east"));
        QVERIFY(plan.nothingToDo());
        // A group without firmware never asks for one.
        held.wiegandBits = 26;
        // The garage gives Wiegand 34, the reader holds 26, and that one key is the plan.
        plan = PlanDoor(held, *site.group("garage"), *site.door("garage-gate"));
        QVERIFY(!plan.firmware);
        QCOMPARE(plan.settings, std::vector<std::string>{"ZWGD"});
    }

    // A door's own settings over its group's (Wiegand 26, format Mifare "%08X"): what the
    // reader then needs, and which of it is the door's own.
    void doorsOwnSettings_data()
    {
        // The three values in the middle are what the reader holds. Which keys are written follows
        // from the difference between them and the door's values laid over the group's.
        QTest::addColumn<QString>("set"); // the door's "set", or none
        QTest::addColumn<int>("wiegand"); // what the reader holds
        QTest::addColumn<QString>("mifare");
        QTest::addColumn<QString>("hid");
        QTest::addColumn<QStringList>("written"); // the keys the plan writes
        QTest::addColumn<QStringList>("own");     // of them, the door's own

        // The reader has the group's 26, but the door asks for 34, so the door's value is written
        // over one that the group alone would have left.
        QTest::newRow("the door's value over the group's")
            << "{ wiegand = 34 }" << 26 << "%08X"
            << "" << QStringList{"ZWGD"} << QStringList{"ZWGD"};
        // The door's 34 is held already. The Mifare format comes from the group, so it is written
        // and not marked as the door's.
        QTest::newRow("the group's values where the door gives none")
            << "{ wiegand = 34 }" << 34 << "M:%08X"
            << "" << QStringList{"ZFMM"} << QStringList{};
        // The table form gives one family and leaves the other four to the group or the reader.
        // Both formats are written, and only the Hid one is marked.
        QTest::newRow("one family the door's, the others the group's")
            << "{ formats = { hid = \"H:%08X\" } }" << 26 << "M:%08X"
            << "" << QStringList{"ZFMM", "ZFMH"} << QStringList{"ZFMH"};
        // The group's 26 differs from the held 34, but the door has the last word on that setting,
        // so nothing is written.
        QTest::newRow("the door's value held already, the group's not written")
            << "{ wiegand = 34 }" << 34 << "%08X"
            << "" << QStringList{} << QStringList{};
        // A list gives the five formats by position. Its "M" takes the place of the group's
        // "%08X", so ZFMM is the door's own as well.
        QTest::newRow("five formats of the door's in a list")
            << "{ formats = [\"D\", \"E\", \"M\", \"H\", \"I\"] }" << 26 << "%08X"
            << "" << QStringList{"ZFMT", "ZFME", "ZFMM", "ZFMH", "ZFMI"}
            << QStringList{"ZFMT", "ZFME", "ZFMM", "ZFMH", "ZFMI"};
        // The held Hid format "H" is given by neither the group nor the door, so it stays and is
        // not among the keys written.
        QTest::newRow("no settings of its own: the group's alone")
            << "" << 34 << "%08X"
            << "H" << QStringList{"ZWGD"} << QStringList{};
    }
    void doorsOwnSettings()
    {
        QFETCH(QString, set);
        QFETCH(int, wiegand);
        QFETCH(QString, mifare);
        QFETCH(QString, hid);
        QFETCH(QStringList, written);
        QFETCH(QStringList, own);
        // The member is left out altogether when the row has none; "set = " without a value would
        // not be TOML.
        const QString text = "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                             "d1 = { port = \"/dev/ttyUSB0\", group = \"lobby\"" +
                             (set.isEmpty() ? QString() : ", set = " + set) + " }\n";
        const auto read = ReadSite(text.toStdString(), "/site/site.toml", filesOf(kFiles));
        QVERIFY2(std::holds_alternative<Site>(read), "the site was refused");
        const Site& site = std::get<Site>(read);
        const SiteDoor& door = site.doors.front();
        ReaderSettings held;
        held.wiegandBits = wiegand;
        held.table.formats[Mifare] = mifare.toStdString();
        held.table.formats[Hid] = hid.toStdString();

        const DoorPlan plan = PlanDoor(held, *site.group("lobby"), door);
        QStringList planned;
        for (const std::string& key : plan.settings)
            planned << QString::fromStdString(key);
        QCOMPARE(planned, written);
        std::vector<SettingDifference> differences = settingDifferences(held, plan.wanted, "");
        // MarkDoorsOwn works on the list in place, after the differences are known. A setting that
        // the door gives but the reader holds already is not in the list, so it cannot be marked.
        MarkDoorsOwn(differences, door);
        QStringList marked;
        for (const SettingDifference& d : differences)
            if (d.doorsOwn)
                marked << QString::fromStdString(d.key);
        QCOMPARE(marked, own);
        // As the record line carries them: read back, the very settings the door gives.
        const auto again = ReadSettingsObject(PatchJson(door.settings));
        QVERIFY(std::holds_alternative<SettingsPatch>(again));
        QCOMPARE(std::get<SettingsPatch>(again), door.settings);
    }

    // The record's lines read back, and each door's latest state taken from them.
    void doorStatesFromTheRecord()
    {
        // Three lines for two doors. The lobby's door has an apply that changed it and a later
        // audit that found it different again; the garage's exit could not be opened, so its line
        // has no verdict on matching at all. The other two doors have no line.
        const Site site = readGood();
        RecordLine first{"2026-12-14T10:00:00Z",
                         "apply",
                         "lobby-east",
                         "rfc2217://10.0.4.17:7004",
                         "lobby",
                         true,
                         "firmware loaded; 1 setting written",
                         true,
                         "1.06",
                         "1.07",
                         {{"ZFMM", "M:%08X", "%08X"}},
                         {},
                         RecordIdentityOf(kRun, site, "lobby")};
        RecordLine second{"2026-12-14T11:00:00Z",
                          "audit",
                          "lobby-east",
                          "rfc2217://10.0.4.17:7004",
                          "lobby",
                          false,
                          "differs",
                          false,
                          "1.07",
                          "",
                          {},
                          {{"ZWGD", 34, 26}},
                          {}};
        RecordLine unreached{"2026-12-14T11:00:01Z",
                             "audit",
                             "garage-exit",
                             "tcp://192.168.7.2:4001",
                             "garage",
                             false,
                             "cannot open the port",
                             std::nullopt,
                             "",
                             "",
                             {},
                             {},
                             {}};
        std::string text;
        // One JSON object to a line. The text added below has no end, neither of its object nor of
        // its line.
        for (const RecordLine& l : {first, second, unreached})
            text += RecordJson(l).dump() + "\n";
        text += "{\"time\":\"2026-12-14T12:00:00Z\",\"door\":\"lobb"; // torn by a power cut
        const auto lines = ParseRecord(text);
        // Four pieces went in and three come back: the torn one is dropped, and the lines before
        // it are kept.
        QCOMPARE(int(lines.size()), 3);
        QCOMPARE(lines[0], first);
        QCOMPARE(lines[1], second);

        // One state for each door of the site, in the site's order, whether or not the record
        // mentions it. So index 0 is lobby-east and index 3 garage-exit.
        const auto states = DoorStates(site, lines);
        QCOMPARE(int(states.size()), 4);
        const DoorState& east = states[0];
        QVERIFY(east.reached);
        QCOMPARE(east.matches, std::optional<bool>(false));
        // The state is put together from both lines. The audit, being later, gives the reading,
        // the differences and the latest result. The apply still gives the time of the last
        // change, its firmware and its changes, which an audit without changes does not wipe out.
        QCOMPARE(east.readAt, second.time);
        QCOMPARE(east.version, std::string("1.07"));
        QCOMPARE(east.changedAt, first.time);
        QCOMPARE(east.firmwareAfter, std::string("1.07"));
        QCOMPARE(int(east.lastChanges.size()), 1);
        QCOMPARE(int(east.differences.size()), 1);
        QCOMPARE(east.lastResult, std::string("differs"));
        // No line at all: neither a result nor a reading.
        QVERIFY(!states[1].hasResult && !states[1].reached);
        // A line was written, so there is a result, but the reader did not answer, so the door
        // does not count as reached.
        QVERIFY(states[3].hasResult && !states[3].reached);
    }

    // A line names the site's digest and its group's: a group without firmware has no ROM,
    // a group the site lacks (the line of a door since removed) neither settings nor ROM.
    void recordIdentityOfAGroup_data()
    {
        // The settings column gives the path of the file whose digest is expected, empty for none;
        // the last column says whether there is a ROM's digest to expect.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("rom");
        QTest::newRow("settings and firmware") << "lobby"
                                               << "/site/lobby.json" << true;
        QTest::newRow("settings alone") << "garage"
                                        << "/site/garage.json" << false;
        // An unknown group is no error here; its two digests are left empty, while the run and the
        // site's digest are still given.
        QTest::newRow("no such group") << "cellar"
                                       << "" << false;
    }

    void recordIdentityOfAGroup()
    {
        QFETCH(QString, group);
        QFETCH(QString, settings);
        QFETCH(bool, rom);
        const Site site = readGood();
        const RecordIdentity identity = RecordIdentityOf(kRun, site, group.toStdString());
        QCOMPARE(identity.run, kRun);
        QCOMPARE(identity.siteSha256, fakeDigest(kGoodSite));
        // The expected digest is taken of the bytes in kFiles, so it must have been made of the
        // file's text and not of settings written out again.
        QCOMPARE(identity.settingsSha256, settings.isEmpty()
                                              ? std::string()
                                              : fakeDigest(kFiles.at(settings.toStdString())));
        QCOMPARE(identity.romSha256, rom ? fakeDigest(romFile()) : std::string());
    }

    // The identity follows the members readers of older records know, null where there is
    // none; a line written before it was carried still reads, with an empty identity.
    void recordLineIdentityMembers()
    {
        // The garage has no firmware, so this line covers a member that has nothing to give.
        RecordLine line;
        line.time = "2026-12-14T10:00:00Z";
        line.command = "audit";
        line.door = "garage-gate";
        line.identity = RecordIdentityOf(kRun, readGood(), "garage");
        const auto o = RecordJson(line);
        std::vector<std::string> members;
        for (const auto& [member, value] : o.items())
            members.push_back(member);
        // The last eight members: "differences", which ended the line before, and the seven of the
        // identity after it. Anything added after rom_sha256 would move this window and fail here.
        const std::vector<std::string> tail(members.end() - 8, members.end());
        QCOMPARE(tail, (std::vector<std::string>{"differences", "run", "user", "host", "version",
                                                 "site_sha256", "settings_sha256", "rom_sha256"}));
        QCOMPARE(o["run"], nlohmann::ordered_json("9f3c0a17b2d4e6f8"));
        QCOMPARE(o["user"], nlohmann::ordered_json("ana"));
        // Absent is written as null and not left out or given as an empty text. When read back it
        // becomes the empty text again, as the comparison of the whole line needs.
        QVERIFY(o["rom_sha256"].is_null());
        QCOMPARE(ParseRecordLine(o.dump()), std::optional<RecordLine>(line));

        // A line that ends with "differences" and has none of the identity's members. It must
        // still be read, and the members that are not there become empty and not an error.
        const auto old = ParseRecordLine(
            R"({"time":"2026-11-02T09:00:00Z","command":"apply","door":"lobby-east","port":"x",)"
            R"("group":"lobby","ok":true,"result":"already matches","matches":true,)"
            R"("version_before":"1.07","version_after":null,"changes":[],"differences":[]})");
        QVERIFY(old);
        QCOMPARE(old->result, std::string("already matches"));
        QCOMPARE(old->identity, RecordIdentity{});
    }
};

QTEST_GUILESS_MAIN(SiteTest)
#include "site_test.moc"
