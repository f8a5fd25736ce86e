#pragma once
// TLS for device servers: loading a technician's credentials (checked as ssh checks a
// key: readable by its owner alone; an encrypted key opened once a run with its
// passphrase), the table that says which port name uses which credentials, and the facts
// of a server certificate that did not check.

#include "core/tls_credentials.h"

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// Why credentials could not be used, as data; the front ends word it.
struct TlsCredentialsFailure
{
    enum class Kind {
        None,
        MalformedPin,                   // --pin is not sha256:HEX (64 digits)
        CertificateWithoutKey,          // a client certificate named without its key
        KeyWithoutCertificate,          // a key named without its certificate
        Unreadable,                     // file cannot be read: systemText says why
        NoCertificate,                  // file holds no PEM certificate
        NoKey,                          // file holds no PEM private key
        KeyReadableByOthers,            // file's mode lets its group or others read it: mode
        KeyHasPassphrase,               // file's key is encrypted, and no file nor terminal gives
                                        // its passphrase
        WrongPassphrase,                // the passphrase (from passphraseFile, or typed) does not
                                        // open file's key
        PassphraseFileUnreadable,       // passphraseFile cannot be read: systemText says why
        PassphraseFileReadableByOthers, // passphraseFile's mode lets others read it: mode
        PassphraseNotTyped,             // the terminal closed before file's passphrase was typed
        KeyDoesNotMatchCertificate,     // the key is not the client certificate's
        NoTlsSupport,                   // Qt has no TLS backend here
    };
    Kind kind = Kind::None;
    QString file;
    QString systemText;
    // The file a key's passphrase was read from; empty when it was typed.
    QString passphraseFile;
    // KeyReadableByOthers, PassphraseFileReadableByOthers: the file's permission bits (0644
    // and the like).
    unsigned mode = 0;

    explicit operator bool() const { return kind != Kind::None; }
};

struct LoadedTlsCredentials
{
    // The certificates trusted for the server; empty: the system's trust store.
    QList<QSslCertificate> trusted;
    std::optional<Sha256Digest> pin;
    QSslCertificate certificate;
    QSslKey key;
};

class KeyPassphraseSource;

// Reads and checks every file the credentials name. On a failure, `failure` says which
// and the result is empty. An encrypted key is opened with the passphrase `passphrases`
// gives, once a run for each key file: the key opened (or the refusal) is kept for every
// later load, also on another thread, while the file holds the same bytes; the passphrase
// is not kept. Without `passphrases` (a port's open), an encrypted key that was not
// opened before is KeyHasPassphrase.
LoadedTlsCredentials loadTlsCredentials(const TlsCredentials& credentials,
                                        TlsCredentialsFailure* failure,
                                        const KeyPassphraseSource* passphrases = nullptr);

// The credentials a TLS port uses: those given for its very name (a site's server), else
// the defaults (the command line's --ca, --pin, --cert, --key), else none (the system's
// trust store, no client certificate). Safe from any thread.
void setTlsCredentialsForPort(const QString& portName, const TlsCredentials& credentials);
void setDefaultTlsCredentials(const TlsCredentials& credentials);
TlsCredentials tlsCredentialsForPort(const QString& portName);

// A certificate as a technician compares it with what the server's owner says.
struct CertificateFacts
{
    QString subject;
    QString issuer;
    // SHA-256 fingerprint, as pairs of capital hexadecimal digits joined by colons.
    QString sha256;
    // The host names and addresses the certificate is good for.
    QStringList names;
    QDateTime notBefore;
    QDateTime notAfter;
};
CertificateFacts certificateFacts(const QSslCertificate& certificate);
// Whether the certificate is made out to `host` (a name or an address literal). Where it
// holds DNS or IP alternative names, only those count, as browsers and OpenSSL check
// them; its common name counts only where it holds neither.
bool certificateNamesHost(const QSslCertificate& certificate, const QString& host);
Sha256Digest certificateDigest(const QSslCertificate& certificate);

// True when `bytes` open with a TLS record header (a handshake or an alert, version 3.x):
// what a TLS server sends first.
bool looksLikeTlsRecord(const QByteArray& bytes);

} // namespace vantrel
