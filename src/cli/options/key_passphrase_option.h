#pragma once
// --key-passphrase-file FILE: where an encrypted client key's passphrase is read (the
// file's first line), for --key and for a site's server keys; without it the file named by
// VANTREL_KEY_PASSPHRASE_FILE, else the terminal. The passphrase itself is never an
// option's value: the process list shows every argument to every user.

#include "link/key_passphrase.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <memory>
#include <variant>

namespace vantrel::cli {

class KeyPassphraseOption
{
public:
    KeyPassphraseOption();
    void addTo(QCommandLineParser& parser) const;
    // The passphrases' source the command line gives; the usage error's text when the
    // option's value cannot be one.
    std::variant<std::unique_ptr<KeyPassphraseSource>, QString>
    source(const QCommandLineParser& parser) const;

private:
    QCommandLineOption option_;
};

} // namespace vantrel::cli
