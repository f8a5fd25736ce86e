#pragma once
// A site file read from the disk with the files it names (settings, ROM and credentials
// files), for the front ends to word what it finds. What only the disk can tell is checked
// here: two doors whose serial paths lead to one device (a link in /dev/serial/by-id and
// its /dev/ttyUSB0) are on one port; a server's credentials that cannot be used (a key
// others may read, an encrypted one whose passphrase is wrong or cannot be had) are faults
// of the site, at their member; so is a record that may not be appended to
// (record_location.h).

#include "core/site.h"

#include <QString>

#include <variant>
#include <vector>

namespace vantrel {

// Why the site file itself could not be read, as data.
struct SiteFileUnreadable
{
    enum class Kind {
        CannotOpen, // systemText holds the system's words
        IsFolder,
        TooLarge, // larger than any site file (limit bytes)
    };
    Kind kind = Kind::CannotOpen;
    QString systemText;
    qint64 limit = 0;
};

class KeyPassphraseSource;

// With `passphrases`, for a command that reaches doors, a server's encrypted key is opened
// here, its passphrase asked once; without, the key is left locked, not a fault.
std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable>
readSiteFromDisk(const QString& fileName, const KeyPassphraseSource* passphrases = nullptr);

// Hands each door behind a server with security settings (ca, pin, cert, key) those
// settings for its port, so that its TLS connection uses them whatever the command line
// gives as defaults.
void useSiteServerCredentials(const Site& site);

} // namespace vantrel
