#pragma once
// The window's words for its work on a site's door: another writer holding the site, a
// line of the site's record that could not be written, and a door that now differs from
// its group. Russian through tr() (context "WindowMessages"), English in the translation.

#include "link/site_lock.h"

#include <QString>

#include <string>
#include <system_error>
#include <vector>

namespace vantrel::app {

// Why a write to a door is refused before anything is sent: another apply or window write
// holds the site (its pid, user, host and since when), or the lock cannot be had.
QString siteLockRefusalText(const SiteLockRefusal& refusal);

// The write's (or read's) line did not reach the site's record `fileName`, with the
// system's reason.
QString recordLineNotWrittenText(const QString& fileName, const std::error_code& error);

// The door `door` now holds other values than its group `group` (and its own settings, when
// `ownSettings`) give for `keys` (command keys, named by the captions of the fields that
// show them); empty when `keys` is.
QString differsFromGroupText(const QString& door, const QString& group, bool ownSettings,
                             const std::vector<std::string>& keys);

} // namespace vantrel::app
