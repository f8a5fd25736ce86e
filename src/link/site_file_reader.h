#pragma once
// A site file read from the disk with the files it names (settings, ROM and credentials
// files), for the front ends to word what it finds.

#include "core/site.h"

#include <QString>

#include <variant>
#include <vector>

namespace vantrel {

struct SiteFileUnreadable
{
    QString reason; // the system's words, or "is a folder", "too large for a site file"
};

std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable> readSiteFromDisk(const QString& fileName);

} // namespace vantrel
