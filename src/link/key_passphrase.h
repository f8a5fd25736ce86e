#pragma once
// Where the passphrase of an encrypted client key comes from, in this order: a file the
// command line names (--key-passphrase-file FILE), a file VANTREL_KEY_PASSPHRASE_FILE
// names, else the controlling terminal, asked without echo. Never the command line's own
// text, which every user of the machine may read in the process list. A file's first line
// is the passphrase; like a key, the file must be its owner's alone.

#include "link/passphrase.h"
#include "link/tls_setup.h"

#include <QString>

#include <functional>

namespace vantrel {

inline constexpr char kKeyPassphraseFileVariable[] = "VANTREL_KEY_PASSPHRASE_FILE";

class KeyPassphraseSource
{
public:
    // The question the terminal shows for a key file.
    using Prompt = std::function<QString(const QString& keyFile)>;

    // `fileGiven`: the file the command line names, empty for none; the environment's
    // then counts.
    KeyPassphraseSource(const QString& fileGiven, Prompt prompt);

    // The passphrase for `keyFile`; when there is none, empty with `failure` saying why
    // (PassphraseFileUnreadable, PassphraseFileReadableByOthers, PassphraseNotTyped, or
    // KeyHasPassphrase: no file and no terminal).
    Passphrase passphraseFor(const QString& keyFile, TlsCredentialsFailure* failure) const;

    // The passphrase file used, empty when the terminal is asked.
    QString fileName() const { return file_; }

private:
    QString file_;
    Prompt prompt_;
};

} // namespace vantrel
