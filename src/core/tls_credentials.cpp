#include "core/tls_credentials.h"

#include <cctype>

namespace vantrel {

namespace {

constexpr std::string_view kPinPrefix = "sha256:";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

std::string resolved(const std::string& file, const std::filesystem::path& folder)
{
    if (file.empty())
        return file;
    const std::filesystem::path path(file);
    return path.is_absolute() ? file : (folder / path).lexically_normal().string();
}

std::string_view skipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

bool isProcTypeEncrypted(std::string_view line)
{
    constexpr std::string_view kProcType = "Proc-Type:";
    constexpr std::string_view kEncrypted = "ENCRYPTED";
    if (!line.starts_with(kProcType))
        return false;
    line = skipBlanks(line.substr(kProcType.size()));
    if (!line.starts_with("4,"))
        return false;
    line = skipBlanks(line.substr(2));
    if (!line.starts_with(kEncrypted))
        return false;
    line.remove_prefix(kEncrypted.size());
    return line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '\r';
}

} // namespace

bool pemKeyIsEncrypted(std::string_view pem)
{
    if (pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos)
        return true;
    while (!pem.empty()) {
        const std::size_t end = pem.find('\n');
        if (isProcTypeEncrypted(pem.substr(0, end)))
            return true;
        if (end == std::string_view::npos)
            break;
        pem.remove_prefix(end + 1);
    }
    return false;
}

std::string_view passphraseFileLine(std::string_view text)
{
    text = text.substr(0, text.find('\n'));
    if (text.ends_with('\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<Sha256Digest> parseCertificatePin(std::string_view text)
{
    if (text.size() < kPinPrefix.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kPinPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kPinPrefix[i])
            return std::nullopt;
    }
    text.remove_prefix(kPinPrefix.size());
    Sha256Digest digest{};
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (n == digest.size())
            return std::nullopt;
        if (i + 1 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[n++] = std::uint8_t(high * 16 + low);
        i += 2;
        // A colon between bytes, never at the end or twice.
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (i == text.size())
                return std::nullopt;
        }
    }
    if (n != digest.size())
        return std::nullopt;
    return digest;
}

std::string certificatePinText(const Sha256Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kPinPrefix);
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

TlsCredentialsProblem checkTlsCredentials(const TlsCredentials& credentials)
{
    if (!credentials.pin.empty() && !parseCertificatePin(credentials.pin))
        return TlsCredentialsProblem::MalformedPin;
    if (!credentials.certFile.empty() && credentials.keyFile.empty())
        return TlsCredentialsProblem::CertificateWithoutKey;
    if (credentials.certFile.empty() && !credentials.keyFile.empty())
        return TlsCredentialsProblem::KeyWithoutCertificate;
    return TlsCredentialsProblem::None;
}

TlsCredentials resolveTlsCredentials(const TlsCredentials& credentials,
                                     const std::filesystem::path& folder)
{
    TlsCredentials out = credentials;
    out.caFile = resolved(credentials.caFile, folder);
    out.certFile = resolved(credentials.certFile, folder);
    out.keyFile = resolved(credentials.keyFile, folder);
    return out;
}

} // namespace vantrel
