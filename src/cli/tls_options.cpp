/*
 * Turns the four command-line options for TLS ports into the default TLS credentials, or into a
 * text saying why they were refused. The same option objects serve both halves of the work: addTo
 * registers them with the parser, and apply looks up their values once the command line is parsed.
 * The credentials are checked before they are installed, so a refused set never becomes the
 * default; tlsCredentialsFailureText words the refusal. An empty optional from apply means
 * success.
 */
#include "cli/tls_options.h"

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
               "The client certificate's private key (PEM, without a passphrase, readable by "
               "its owner alone: chmod 600)."),
           QStringLiteral("FILE"))
{
}

void TlsOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({ca_, pin_, cert_, key_});
}

std::optional<QString> TlsOptions::apply(const QCommandLineParser& parser) const
{
    TlsCredentials credentials;
    credentials.caFile = parser.value(ca_).toStdString();
    credentials.pin = parser.value(pin_).toStdString();
    credentials.certFile = parser.value(cert_).toStdString();
    credentials.keyFile = parser.value(key_).toStdString();
    // None of these options has a default value, so an absent --ca and an explicit --ca= both read
    // as empty text. Only isSet tells them apart; without this test an option left empty by
    // mistake would pass as one not given.
    for (const QCommandLineOption* option : {&ca_, &pin_, &cert_, &key_}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return QStringLiteral("--%1 needs a value").arg(option->names().front());
    }
    // With none of the four given, the default credentials stay as they were.
    if (credentials.empty())
        return std::nullopt;
    TlsCredentialsFailure failure;
    // Called for its check alone: the result is dropped and only failure is read.
    loadTlsCredentials(credentials, &failure);
    if (failure)
        return tlsCredentialsFailureText(failure);
    setDefaultTlsCredentials(credentials);
    return std::nullopt;
}

QString tlsCredentialsFailureText(const TlsCredentialsFailure& failure)
{
    using Kind = TlsCredentialsFailure::Kind;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::MalformedPin:
        return QStringLiteral(
                   "--pin %1: a pin is sha256: and the certificate's 64 hexadecimal digits "
                   "(openssl x509 -noout -fingerprint -sha256 -in FILE prints them)")
            .arg(failure.systemText);
    case Kind::CertificateWithoutKey:
        return QStringLiteral("--cert %1 needs --key, the client certificate's private key")
            .arg(failure.file);
    case Kind::KeyWithoutCertificate:
        return QStringLiteral("--key %1 needs --cert, the client certificate").arg(failure.file);
    case Kind::Unreadable:
        // Both texts go in with one call, so a %2 inside the file name is not taken for the place
        // of the system's text.
        return QStringLiteral("cannot read %1: %2").arg(failure.file, failure.systemText);
    case Kind::NoCertificate:
        return QStringLiteral("%1 holds no PEM certificate").arg(failure.file);
    case Kind::NoKey:
        return QStringLiteral("%1 holds no PEM private key").arg(failure.file);
    case Kind::KeyReadableByOthers:
        // The first arg call fills both %1 places. The mode is padded with zeros to four octal
        // digits: decimal 416 prints as 0640.
        return QStringLiteral("%1: the private key may be read by others (mode %2); it is not used "
                              "until it is "
                              "its owner's alone: chmod 600 %1")
            .arg(failure.file)
            .arg(failure.mode, 4, 8, QLatin1Char('0'));
    case Kind::KeyHasPassphrase:
        return QStringLiteral(
                   "%1: the private key has a passphrase, and nothing here asks for one: remove it "
                   "(openssl pkey -in %1 -out COPY.key) or use a copy without one made for the "
                   "site, "
                   "kept with chmod 600")
            .arg(failure.file);
    case Kind::KeyDoesNotMatchCertificate:
        return QStringLiteral(
                   "%1 is not the private key of the client certificate given with --cert")
            .arg(failure.file);
    case Kind::NoTlsSupport:
        return QStringLiteral(
            "this system's Qt has no TLS backend (Qt's OpenSSL plugin, in libqt6network6)");
    }
    // Reached for a kind without a case above; like None, it gives an empty text.
    return {};
}

} // namespace vantrel::cli
