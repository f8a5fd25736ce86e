#pragma once
// Where a site's record may be, checked on the disk when the site is read, before anything
// is sent: a regular file that is empty, not there yet (in a folder that is) or already a
// record, and none of the site's own files. A site file received from someone else names
// its record, and every command appends to it with the user's rights: without this, it
// could name the site file, a group's settings, a ROM or any file of the user's.
//
// A symbolic link is refused as the record's own name, compared by what it is (not by how
// it is spelled); the folders on the way may be links, as a site folder on another disk
// often is, since whatever they lead to, the file there must still be a record.

#include "core/site.h"

#include <optional>

namespace vantrel {

std::optional<SiteFault> recordLocationFault(const Site& site);

} // namespace vantrel
