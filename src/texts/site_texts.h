#pragma once
// The English words for sites: the faults of a site file, a site file that cannot be read,
// a door or group the site does not have, a site another apply holds.

#include "core/site.h"
#include "link/site_file_reader.h"
#include "link/site_lock.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace vantrel::texts {

// One fault of a site file as a technician reads it, without the file's name or place:
// "door \"lobby-east\" names the group \"lobbby\", which the site does not have (did you
// mean \"lobby\"?)".
// `siteFile` names the site file where the fault quotes a place in it.
QString siteFault(const SiteFault& fault, const QString& siteFile = {});
// "FILE:LINE:COLUMN: " and the fault.
QString siteFaultAt(const QString& fileName, const SiteFault& fault);
// Why the site file itself could not be read: "cannot read the site file: ...".
QString siteFileUnreadable(const SiteFileUnreadable& unreadable);
// Every line a site file read from disk earns when it cannot be used: "FILE: cannot read
// the site file: ...", or "FILE:LINE:COLUMN: what" for each fault; none for a site.
QStringList
siteFileRefusal(const QString& fileName,
                const std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable>& read);
// A name given for a port that the site does not have, with the nearest one:
// "the site has no door 'lobby-est'; did you mean 'lobby-east'? (...)".
QString targetFault(const TargetFault& fault);
// --exclude or !NAME given without a site file.
QString exclusionWithoutSite();
// The record "@failed" is read from cannot be read: "@failed: cannot read ...: WHY".
QString recordUnreadable(const QString& record, const QString& why);

// Why this run cannot have the site to itself: "another apply on this site is running (pid
// 4242, user ana, host laptop-7, since 2027-01-03T17:45:31Z)", or why the lock file beside
// the record cannot be used.
QString siteLockRefusal(const SiteLockRefusal& refusal);

} // namespace vantrel::texts
