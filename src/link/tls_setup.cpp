/*
 * Turns named credential files into Qt certificates and keys, and answers questions about a
 * server's certificate. Loading goes from checks on the names themselves to the trusted
 * certificates, then the client certificate and its key, stopping at the first failure. Two
 * process-wide tables, each behind its own mutex, hold the credentials by port name and the
 * encrypted keys already opened or refused. The certificate functions at the end share none of
 * that state.
 */
#include "link/tls_setup.h"

#include "link/key_passphrase.h"
#include "link/owner_only_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSslSocket>

#include <map>

namespace vantrel {

namespace {

// Credentials files are a few kilobytes; anything far larger is no credentials file.
constexpr qint64 kCredentialsFileLimit = qint64{1024} * 1024;

// The mutex guards both the map and the defaults, since a lookup may fall from one to the other.
// Map keys are lower-case port names.
struct CredentialsTable
{
    QMutex mutex;
    std::map<QString, TlsCredentials> byPort;
    TlsCredentials defaults;
};

CredentialsTable& credentialsTable()
{
    // A function-local static is built on first use, and C++ makes that safe when several threads
    // arrive together.
    static CredentialsTable table;
    return table;
}

// Reads no further than kCredentialsFileLimit, so a huge file named by mistake cannot fill the
// memory. When the file does not open, `bytes` keeps its former content.
bool readFile(const QString& path, QByteArray* bytes, TlsCredentialsFailure* failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure->kind = TlsCredentialsFailure::Kind::Unreadable;
        failure->file = path;
        failure->systemText = file.errorString();
        return false;
    }
    *bytes = file.read(kCredentialsFileLimit);
    return true;
}

// The result is false in every case, so a caller can refuse with a single return. Fields other
// than kind and file are left as they are, so details such as the mode may be set beforehand.
bool fail(TlsCredentialsFailure* failure, TlsCredentialsFailure::Kind kind, const std::string& file)
{
    failure->kind = kind;
    failure->file = QString::fromStdString(file);
    return false;
}

// As ssh does: a private key its group or others may read is not used.
bool keyModeOk(const std::string& path, TlsCredentialsFailure* failure)
{
    if (const auto mode = modeOpenToOthers(path)) {
        failure->mode = *mode;
        return fail(failure, TlsCredentialsFailure::Kind::KeyReadableByOthers, path);
    }
    return true;
}

// QSslKey must be told the algorithm when it is built from PEM, so each is tried until one yields
// a key. A null key comes back when none fits, which is also how a wrong passphrase shows itself.
QSslKey decodedKey(const QByteArray& pem, const QByteArray& passphrase = QByteArray())
{
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa, QSsl::Dh}) {
        QSslKey candidate(pem, algorithm, QSsl::Pem, QSsl::PrivateKey, passphrase);
        if (!candidate.isNull())
            return candidate;
    }
    return {};
}

// An encrypted key as it was opened (or refused) the first time in this run: the key
// file is asked for once, however many doors use it.
struct OpenedKey
{
    QByteArray pemDigest;
    QSslKey key;
    TlsCredentialsFailure refusal;
};

// Keyed by canonical path, so a key reached through a symbolic link and by its real name shares
// one entry. The mutex guards the map.
struct OpenedKeys
{
    QMutex mutex;
    std::map<QString, OpenedKey> byFile;
};

OpenedKeys& openedKeys()
{
    static OpenedKeys keys;
    return keys;
}

// Looks for a kept result first, then asks for the passphrase and keeps whatever came of it, key
// or refusal. `key` is written only on success and `failure` only on refusal.
bool openEncryptedKey(const std::string& path, const QByteArray& pem, QSslKey* key,
                      TlsCredentialsFailure* failure, const KeyPassphraseSource* passphrases)
{
    const QString file = QString::fromStdString(path);
    const QString canonical = QFileInfo(file).canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash(pem, QCryptographicHash::Sha256);
    OpenedKeys& opened = openedKeys();
    {
        const QMutexLocker lock(&opened.mutex);
        const auto found = opened.byFile.find(canonical);
        // The digest ties an entry to the file's bytes: a key file rewritten during the run no
        // longer matches, so its passphrase is asked for again and the entry replaced.
        if (found != opened.byFile.end() && found->second.pemDigest == digest) {
            // A kept refusal is repeated without asking, so many ports sharing one key do not each
            // prompt for it.
            if (found->second.refusal) {
                *failure = found->second.refusal;
                return false;
            }
            *key = found->second.key;
            return true;
        }
    }
    // This refusal is not kept. Were it stored, a later load that does bring a passphrase source
    // would find it and never ask.
    if (!passphrases)
        return fail(failure, TlsCredentialsFailure::Kind::KeyHasPassphrase, path);
    // Asked without the lock: the terminal waits for a person.
    OpenedKey entry{digest, {}, {}};
    {
        // The enclosing block ends the passphrase's life before the entry is stored; only the
        // decoded key outlives it.
        const Passphrase passphrase = passphrases->passphraseFor(file, &entry.refusal);
        if (!entry.refusal) {
            entry.key = decodedKey(pem, passphrase.bytes());
            if (entry.key.isNull()) {
                entry.refusal.kind = TlsCredentialsFailure::Kind::WrongPassphrase;
                entry.refusal.file = file;
                entry.refusal.passphraseFile = passphrases->fileName();
            }
        }
    }
    {
        const QMutexLocker lock(&opened.mutex);
        opened.byFile[canonical] = entry;
    }
    if (entry.refusal) {
        *failure = entry.refusal;
        return false;
    }
    *key = entry.key;
    return true;
}

// The mode is checked before the content is read, so a key open to others is refused for that
// reason even if its content is unusable too.
bool loadKey(const std::string& path, QSslKey* key, TlsCredentialsFailure* failure,
             const KeyPassphraseSource* passphrases)
{
    if (!keyModeOk(path, failure))
        return false;
    QByteArray pem;
    if (!readFile(QString::fromStdString(path), &pem, failure))
        return false;
    // Traditional and PKCS #8 PEM say so when the key is encrypted.
    if (pemKeyIsEncrypted(std::string_view(pem.constData(), std::size_t(pem.size()))))
        return openEncryptedKey(path, pem, key, failure, passphrases);
    *key = decodedKey(pem);
    if (!key->isNull())
        return true;
    return fail(failure, TlsCredentialsFailure::Kind::NoKey, path);
}

} // namespace

// Each failing path returns a fresh empty object instead of `loaded`, so a caller cannot end up
// with half the credentials, such as trusted certificates without the client key.
LoadedTlsCredentials loadTlsCredentials(const TlsCredentials& credentials,
                                        TlsCredentialsFailure* failure,
                                        const KeyPassphraseSource* passphrases)
{
    *failure = TlsCredentialsFailure{};
    LoadedTlsCredentials loaded;
    // These checks need no file access. The code below relies on them: it uses keyFile without
    // testing it whenever certFile is set.
    switch (checkTlsCredentials(credentials)) {
    case TlsCredentialsProblem::None:
        break;
    case TlsCredentialsProblem::MalformedPin:
        failure->kind = TlsCredentialsFailure::Kind::MalformedPin;
        failure->systemText = QString::fromStdString(credentials.pin);
        return LoadedTlsCredentials();
    case TlsCredentialsProblem::CertificateWithoutKey:
        fail(failure, TlsCredentialsFailure::Kind::CertificateWithoutKey, credentials.certFile);
        return LoadedTlsCredentials();
    case TlsCredentialsProblem::KeyWithoutCertificate:
        fail(failure, TlsCredentialsFailure::Kind::KeyWithoutCertificate, credentials.keyFile);
        return LoadedTlsCredentials();
    }
    if (!QSslSocket::supportsSsl()) {
        failure->kind = TlsCredentialsFailure::Kind::NoTlsSupport;
        return LoadedTlsCredentials();
    }
    if (!credentials.pin.empty())
        loaded.pin = parseCertificatePin(credentials.pin);
    QByteArray pem;
    if (!credentials.caFile.empty()) {
        if (!readFile(QString::fromStdString(credentials.caFile), &pem, failure))
            return LoadedTlsCredentials();
        loaded.trusted = QSslCertificate::fromData(pem, QSsl::Pem);
        // An empty trusted list stands for the system's trust store, so a CA file without
        // certificates must be refused here. Otherwise a technician who named their own CA would
        // get the system's list instead.
        if (loaded.trusted.isEmpty()) {
            fail(failure, TlsCredentialsFailure::Kind::NoCertificate, credentials.caFile);
            return LoadedTlsCredentials();
        }
    }
    if (!credentials.certFile.empty()) {
        if (!readFile(QString::fromStdString(credentials.certFile), &pem, failure))
            return LoadedTlsCredentials();
        const QList<QSslCertificate> chain = QSslCertificate::fromData(pem, QSsl::Pem);
        if (chain.isEmpty()) {
            fail(failure, TlsCredentialsFailure::Kind::NoCertificate, credentials.certFile);
            return LoadedTlsCredentials();
        }
        // The first certificate in the file is taken as the client's own, so order in the file
        // matters.
        loaded.certificate = chain.front();
        if (!loadKey(credentials.keyFile, &loaded.key, failure, passphrases))
            return LoadedTlsCredentials();
        // Compares only the kind of key, which catches an RSA certificate paired with an EC key.
        // Two RSA keys pass here even if they differ; that mismatch is left for the handshake,
        // where OpenSSL refuses the key.
        if (loaded.certificate.publicKey().algorithm() != loaded.key.algorithm()) {
            fail(failure, TlsCredentialsFailure::Kind::KeyDoesNotMatchCertificate,
                 credentials.keyFile);
            return LoadedTlsCredentials();
        }
    }
    return loaded;
}

void setTlsCredentialsForPort(const QString& portName, const TlsCredentials& credentials)
{
    CredentialsTable& table = credentialsTable();
    const QMutexLocker lock(&table.mutex);
    // Lower-casing here and in the lookup must stay the same, or a port typed in another case
    // would miss its entry. Setting a name again replaces its credentials.
    table.byPort[portName.toLower()] = credentials;
}

void setDefaultTlsCredentials(const TlsCredentials& credentials)
{
    CredentialsTable& table = credentialsTable();
    const QMutexLocker lock(&table.mutex);
    table.defaults = credentials;
}

TlsCredentials tlsCredentialsForPort(const QString& portName)
{
    CredentialsTable& table = credentialsTable();
    const QMutexLocker lock(&table.mutex);
    const auto found = table.byPort.find(portName.toLower());
    // An entry replaces the defaults whole, with no merging by field: a port given only a pin does
    // not inherit the default CA file. The returned copy is made while the lock is still held.
    return found != table.byPort.end() ? found->second : table.defaults;
}

Sha256Digest certificateDigest(const QSslCertificate& certificate)
{
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    // Starts zeroed and copies no more than both sides hold, so neither array is overrun if the
    // lengths differ.
    Sha256Digest out{};
    for (int i = 0; i < digest.size() && i < int(out.size()); ++i)
        out[std::size_t(i)] = std::uint8_t(digest[i]);
    return out;
}

CertificateFacts certificateFacts(const QSslCertificate& certificate)
{
    CertificateFacts facts;
    facts.subject = certificate.subjectDisplayName();
    facts.issuer = certificate.issuerDisplayName();
    facts.sha256 =
        QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    const auto alternatives = certificate.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
        facts.names.append(it.value());
    // The common name is listed only when the certificate has no alternative name of any type.
    if (facts.names.isEmpty())
        facts.names = certificate.subjectInfo(QSslCertificate::CommonName);
    facts.notBefore = certificate.effectiveDate();
    facts.notAfter = certificate.expiryDate();
    return facts;
}

namespace {

// A DNS name against a certificate's pattern: a wildcard stands for one whole leftmost
// label only ("*.example.com" names "gw.example.com", not "example.com" nor
// "a.gw.example.com").
bool dnsNameMatches(QString pattern, QString host)
{
    // Makes case and one trailing root dot irrelevant: "GW.Example.com." becomes "gw.example.com".
    const auto canonical = [](QString& name) {
        name = name.toLower();
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
    };
    canonical(pattern);
    canonical(host);
    if (pattern.isEmpty() || host.isEmpty())
        return false;
    if (!pattern.startsWith(QLatin1String("*.")))
        return pattern == host;
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    // For "gw.example.com", dot is 2 and the rest, ".example.com", equals "*.example.com" without
    // its star. A host with no dot, or starting with one, fails the first test. The count of two
    // dots refuses a pattern as broad as "*.com".
    return dot > 0 && host.mid(dot) == pattern.mid(1) && pattern.count(QLatin1Char('.')) >= 2;
}

} // namespace

bool certificateNamesHost(const QSslCertificate& certificate, const QString& host)
{
    // An IPv6 literal may come in brackets, as in "[::1]"; QHostAddress parses it only without
    // them.
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    // Null when the host is a name, which selects the kind of comparison below.
    const QHostAddress literal(bare);
    const auto alternatives = certificate.subjectAlternativeNames();
    const QList<QString> dnsNames = alternatives.values(QSsl::DnsEntry);
    const QList<QString> ipNames = alternatives.values(QSsl::IpAddressEntry);
    if (dnsNames.isEmpty() && ipNames.isEmpty()) {
        for (const QString& common : certificate.subjectInfo(QSslCertificate::CommonName)) {
            if (literal.isNull() ? dnsNameMatches(common, bare)
                                 : QHostAddress(common).isEqual(literal))
                return true;
        }
        return false;
    }
    // An address is held against IP entries alone, not DNS ones. Comparing parsed addresses rather
    // than text lets "::1" match "0:0:0:0:0:0:0:1".
    if (!literal.isNull()) {
        for (const QString& ip : ipNames) {
            if (QHostAddress(ip).isEqual(literal))
                return true;
        }
        return false;
    }
    for (const QString& dns : dnsNames) {
        if (dnsNameMatches(dns, bare))
            return true;
    }
    return false;
}

// Fewer than three bytes give false, even if they could begin a record. The version's last byte is
// compared unsigned, since a signed 0xFF would be -1 and pass as at most 4.
bool looksLikeTlsRecord(const QByteArray& bytes)
{
    // Content type 21 (alert) or 22 (handshake), then protocol version 3.0 to 3.4.
    return bytes.size() >= 3 && (bytes[0] == 0x15 || bytes[0] == 0x16) && bytes[1] == 0x03 &&
           static_cast<unsigned char>(bytes[2]) <= 0x04;
}

} // namespace vantrel
