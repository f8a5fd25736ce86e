#include "link/listen_refusal.h"

#include "link/tls_setup.h"

namespace vantrel {

namespace {

constexpr int kQuotedServerText = 200;

PortOpenFailure refusal(PortOpenFailure::Cause cause, const QString& systemText = {})
{
    PortOpenFailure failure;
    failure.cause = cause;
    failure.systemText = systemText;
    return failure;
}

// A server that closed the open without a word. Inside TLS, right after the handshake,
// that is its answer to the client certificate when an alert says so; otherwise it gave
// no reason. A plain name is never probed with TLS (a hello would reach a raw port's
// reader): the refusal says how a TLS port is named instead.
PortOpenFailure closedWithoutAWord(const ListenHeard& heard)
{
    if (heard.address.tls) {
        if (heard.alert && isCertificateAlert(*heard.alert))
            return refusal(heard.clientCertificateGiven
                               ? PortOpenFailure::Cause::ClientCertificateRefused
                               : PortOpenFailure::Cause::ClientCertificateRequired,
                           heard.closeReason);
        PortOpenFailure failure =
            refusal(PortOpenFailure::Cause::ClosedAfterTlsBegan, heard.closeReason);
        failure.clientCertificateGiven = heard.clientCertificateGiven;
        return failure;
    }
    PortOpenFailure failure = refusal(PortOpenFailure::Cause::ServerClosed, heard.closeReason);
    failure.suggestedName = nameWithScheme(heard.address, heard.address.protocol, true);
    return failure;
}

} // namespace

std::optional<PortOpenFailure> refusalAfterListening(const ListenHeard& heard)
{
    if (heard.telnetOnRaw) {
        PortOpenFailure failure = refusal(PortOpenFailure::Cause::TelnetOnRawPort);
        failure.suggestedName =
            nameWithScheme(heard.address, NetworkAddress::Protocol::Rfc2217, heard.address.tls);
        return failure;
    }
    if (!heard.address.tls && looksLikeTlsRecord(heard.text)) {
        // A TLS server that answered our plain bytes with an alert.
        PortOpenFailure failure = refusal(PortOpenFailure::Cause::TlsOnPlainName);
        failure.suggestedName = nameWithScheme(heard.address, heard.address.protocol, true);
        return failure;
    }
    if (!heard.peerClosed)
        return std::nullopt;
    if (!heard.anyByteReceived)
        return closedWithoutAWord(heard);
    const QString text = printableServerText(heard.text);
    PortOpenFailure failure;
    if (text.contains(QLatin1String("in use"), Qt::CaseInsensitive))
        failure = refusal(PortOpenFailure::Cause::InUseByOtherClient, heard.closeReason);
    else if (!text.isEmpty())
        failure = refusal(PortOpenFailure::Cause::ServerRefused, heard.closeReason);
    else
        return refusal(PortOpenFailure::Cause::ServerClosed, heard.closeReason);
    failure.serverText = text;
    return failure;
}

bool isCertificateAlert(QSsl::AlertType type)
{
    switch (type) {
    case QSsl::AlertType::BadCertificate:
    case QSsl::AlertType::UnsupportedCertificate:
    case QSsl::AlertType::CertificateRevoked:
    case QSsl::AlertType::CertificateExpired:
    case QSsl::AlertType::CertificateUnknown:
    case QSsl::AlertType::UnknownCa:
    case QSsl::AlertType::CertificateRequired:
        return true;
    default:
        return false;
    }
}

QString printableServerText(const QByteArray& bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            text += QLatin1Char(c);
        else if ((c == '\r' || c == '\n' || c == '\t') && !text.endsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
    }
    text = text.simplified();
    if (text.size() > kQuotedServerText)
        text = text.left(kQuotedServerText) + QStringLiteral("...");
    return text;
}

QString nameWithScheme(NetworkAddress address, NetworkAddress::Protocol protocol, bool tls)
{
    address.protocol = protocol;
    address.tls = tls;
    return QString::fromStdString(address.scheme() + address.hostAndPort());
}

} // namespace vantrel
