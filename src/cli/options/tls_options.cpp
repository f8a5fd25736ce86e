/*
 * Defines the four TLS options, adds them to a parser and turns their parsed values into the
 * process's default TLS credentials. The constructor only words the options. addTo must run before
 * the parser parses and apply after it, because apply reads the values back by option. The
 * defaults change as the last step, so a refused value or file leaves them as they were.
 */
#include "cli/options/tls_options.h"

#include "texts/port_texts.h"

namespace vantrel::cli {

TlsOptions::TlsOptions()
    : ca_(QStringLiteral("ca"),
          QStringLiteral(
              "tls:// and rfc2217+tls:// ports: trust the server certificates signed by the CA "
              "certificates in FILE (PEM), or a self-signed server certificate given itself; "
              "without it, the system's trust store."),
          QStringLiteral("FILE")),
      pin_(QStringLiteral("pin"),
           QStringLiteral(
               "tls:// ports: the server's certificate must have this SHA-256 fingerprint "
               "(sha256:HEX, as openssl x509 -noout -fingerprint -sha256 prints it); trusts a "
               "self-signed certificate without --ca."),
           QStringLiteral("sha256:HEX")),
      cert_(QStringLiteral("cert"),
            QStringLiteral(
                "tls:// ports: the client certificate (PEM) sent when the server asks for one."),
            QStringLiteral("FILE")),
      key_(QStringLiteral("key"),
           QStringLiteral(
               "The client certificate's private key (PEM, readable by its owner alone: chmod "
               "600); an encrypted key's passphrase is asked on the terminal, or read from "
               "--key-passphrase-file."),
           QStringLiteral("FILE"))
{
}

void TlsOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({ca_, pin_, cert_, key_});
}

std::optional<QString> TlsOptions::apply(const QCommandLineParser& parser,
                                         const KeyPassphraseSource* passphrases) const
{
    TlsCredentials credentials;
    credentials.caFile = parser.value(ca_).toStdString();
    credentials.pin = parser.value(pin_).toStdString();
    credentials.certFile = parser.value(cert_).toStdString();
    credentials.keyFile = parser.value(key_).toStdString();
    // The copies above can't tell an option left out from one given empty: both come back as an
    // empty string. Without this check, --pin= from an unset script variable would drop the pin
    // without a word.
    for (const QCommandLineOption* option : {&ca_, &pin_, &cert_, &key_}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return QStringLiteral("--%1 needs a value").arg(option->names().front());
    }
    // With none of the options given, the defaults stay untouched and no file is loaded.
    if (credentials.empty())
        return std::nullopt;
    TlsCredentialsFailure failure;
    loadTlsCredentials(credentials, &failure, passphrases);
    if (failure)
        return texts::tlsCredentialsFailure(failure);
    // Reached only when the load reported no failure, so ports never get credentials that failed
    // their check.
    setDefaultTlsCredentials(credentials);
    return std::nullopt;
}

} // namespace vantrel::cli
