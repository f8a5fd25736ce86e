#pragma once
// A site's folder held in memory, for tests that read site files shown in the guides: the
// files given, and for a settings, CFG or ROM file the site names but nobody shows, a small
// valid file of its kind; a certificate or key is there whatever its name.

#include "common/rom_builder.h"
#include "core/cfg_file.h"
#include "core/site.h"

#include <map>
#include <set>
#include <string>

namespace vantrel::testing {

using FilesInMemory = std::map<std::string, std::string>; // by absolute path

inline std::string smallRom()
{
    const QByteArray image = patternedPayload(300, 7, 1, 251);
    return (image + countField(quint32(image.size() + 4))).toStdString();
}

inline SiteFiles siteFilesInMemory(const FilesInMemory& files)
{
    SiteFiles access;
    access.read = [files](const std::string& path) -> std::optional<std::string> {
        if (const auto it = files.find(path); it != files.end())
            return it->second;
        if (path.ends_with(".json"))
            return std::string(R"({"wiegand":26})");
        if (path.ends_with(".CFG"))
            return encodeCfg(CfgSettings{});
        if (path.ends_with(".ROM"))
            return smallRom();
        return std::nullopt;
    };
    access.exists = [files](const std::string& path) {
        return files.count(path) > 0 || path.ends_with(".crt") || path.ends_with(".key");
    };
    access.list = [files](const std::string& folder) {
        std::vector<SiteFolderEntry> entries;
        std::set<std::string> seen;
        for (const auto& [path, text] : files) {
            if (path.rfind(folder + "/", 0) != 0)
                continue;
            const std::string rest = path.substr(folder.size() + 1);
            const auto slash = rest.find('/');
            const std::string name = rest.substr(0, slash);
            if (seen.insert(name).second)
                entries.push_back({name, slash != std::string::npos});
        }
        return std::optional(entries);
    };
    return access;
}

} // namespace vantrel::testing
