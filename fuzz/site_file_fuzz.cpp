// Site files of any origin: any bytes. The reader of site files takes them or names faults,
// each with a place inside the text; a site it takes has every door on a port of its own,
// in a group it has, with names and port names the commands take. Nesting beyond any
// site's is refused before the TOML reader recurses into it; includes end, loops and all.
#include "core/site.h"
#include "oracle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vantrel::SiteFiles files;
    // Every file it names holds the same small settings object; a ROM file is then refused.
    // An included site file includes one more, which includes itself: a loop to be named.
    files.read = [](const std::string& path) {
        if (path.ends_with(".toml"))
            return std::optional<std::string>("include = [\"again.toml\"]\n");
        return std::optional<std::string>(R"({"wiegand":26})");
    };
    files.exists = [](const std::string&) { return true; };
    files.list = [](const std::string&) {
        return std::optional(std::vector<vantrel::SiteFolderEntry>{{"a.toml", false}, {"b", true}});
    };
    const auto read = vantrel::ReadSite(text, "/site/site.toml", files);
    if (const auto* faults = std::get_if<std::vector<vantrel::SiteFault>>(&read)) {
        FUZZ_CHECK(!faults->empty(), "refused without a fault");
        const long lines = long(std::count(text.begin(), text.end(), '\n')) + 1;
        for (const auto& fault : *faults)
            FUZZ_CHECK(fault.where.line >= 0 &&
                           fault.where.line <= (fault.where.file.empty() ? lines + 1 : 2),
                       "a fault outside the file");
        return 0;
    }
    const auto& site = std::get<vantrel::Site>(read);
    std::set<std::string> ports;
    for (const auto& door : site.doors) {
        FUZZ_CHECK(vantrel::IsSiteName(door.name), "a door name the commands cannot take");
        FUZZ_CHECK(site.group(door.group) != nullptr, "a door in a group the site does not have");
        FUZZ_CHECK(!door.resolvedPort.empty(), "a door without a port");
        FUZZ_CHECK(ports.insert(door.resolvedPort).second, "two doors on one port");
        if (vantrel::looksLikeNetworkPortName(door.resolvedPort))
            FUZZ_CHECK(std::holds_alternative<vantrel::NetworkAddress>(
                           vantrel::checkNetworkPortName(door.resolvedPort)),
                       "a door on a port name the commands refuse");
    }
    return 0;
}
