#pragma once
// What a technician gives to reach a device server inside TLS: the certificates that
// vouch for the server (a CA file, or none for the system's trust store), or the server
// certificate's SHA-256 fingerprint pinned, and a client certificate with its key for a
// server that asks for one. Only names of files here: the link loads and checks them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct TlsCredentials
{
    // PEM certificates trusted for the server (a CA's, or the server's own self-signed
    // one); empty: the system's trust store.
    std::string caFile;
    // "sha256:HEX": the server's certificate must have this fingerprint; empty: none.
    std::string pin;
    // PEM client certificate and its private key (mode 600; an encrypted key is opened
    // with its passphrase), sent when the server asks for one; both or neither.
    std::string certFile;
    std::string keyFile;

    bool empty() const
    {
        return caFile.empty() && pin.empty() && certFile.empty() && keyFile.empty();
    }
    bool operator==(const TlsCredentials&) const = default;
};

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of a pin "sha256:HEX": 64 hexadecimal digits in any case, a colon allowed
// between two bytes (as `openssl x509 -fingerprint -sha256` prints them). Nothing when
// the text is not such a pin.
std::optional<Sha256Digest> parseCertificatePin(std::string_view text);

// A digest as a pin's text, "sha256:" and 64 digits in small letters.
std::string certificatePinText(const Sha256Digest& digest);

// Whether a PEM private key is locked with a passphrase: PKCS #8's "ENCRYPTED PRIVATE
// KEY", or a traditional key whose header says "Proc-Type: 4,ENCRYPTED", spaced as
// OpenSSL reads it (blanks after the colon and the comma are optional).
bool pemKeyIsEncrypted(std::string_view pem);

// The passphrase a passphrase file holds: its first line, without the line's end ("\n" or
// "\r\n"), as ssh-agent helpers and `openssl -passin file:` read one.
std::string_view passphraseFileLine(std::string_view text);

// What is wrong with the combination, before any file is read.
enum class TlsCredentialsProblem {
    None,
    MalformedPin,
    CertificateWithoutKey,
    KeyWithoutCertificate
};
TlsCredentialsProblem checkTlsCredentials(const TlsCredentials& credentials);

// The same credentials with relative file names taken from `folder` (a site file's).
TlsCredentials resolveTlsCredentials(const TlsCredentials& credentials,
                                     const std::filesystem::path& folder);

} // namespace vantrel
