#pragma once
// The command line's TLS credentials for tls:// and rfc2217+tls:// ports: --ca, --pin,
// --cert and --key, checked (files readable, the key its owner's alone, an encrypted key
// opened with its passphrase) before anything is sent.

#include "link/tls_setup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace vantrel::cli {

class TlsOptions
{
public:
    TlsOptions();
    void addTo(QCommandLineParser& parser) const;
    // Loads and checks the files named (an encrypted key opened with `passphrases`) and
    // makes them every TLS port's credentials; the usage error's text when they cannot be
    // used.
    std::optional<QString> apply(const QCommandLineParser& parser,
                                 const KeyPassphraseSource* passphrases) const;

private:
    QCommandLineOption ca_;
    QCommandLineOption pin_;
    QCommandLineOption cert_;
    QCommandLineOption key_;
};

} // namespace vantrel::cli
