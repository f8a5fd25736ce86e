/*
 * Boils Qt's chain errors, the pin and the host name down to one refusal or none. A pin that does
 * not match settles it at once; otherwise a name mismatch found here joins Qt's errors, and the
 * lowest rank that counts gives the cause and its text.
 */
#include "link/certificate_check.h"

#include "core/tls_credentials.h"

namespace vantrel {

std::optional<PortOpenFailure> certificateRefusal(const QList<QSslError>& errors,
                                                  const QSslCertificate& peer,
                                                  const LoadedTlsCredentials& tls,
                                                  const QString& host)
{
    PortOpenFailure refusal;
    refusal.certificate = certificateFacts(peer);
    // A null peer matches no pin, so with a pin set it is refused as a mismatch.
    const bool pinned = tls.pin && !peer.isNull() && certificateDigest(peer) == *tls.pin;
    if (tls.pin && !pinned) {
        refusal.cause = PortOpenFailure::Cause::CertificatePinMismatch;
        refusal.pin = QString::fromStdString(certificatePinText(*tls.pin));
        return refusal;
    }
    // Ranks run from 0, the worst, to 2; 4 means that no error has counted yet.
    int rank = 4;
    QList<QSslError> checked = errors;
    if (!certificateNamesChecked(peer, tls, host))
        checked.append(QSslError(QSslError::HostNameMismatch, peer));
    for (const QSslError& error : checked) {
        // An error without a case below keeps rank 0 and counts as untrusted.
        int errorRank = 0;
        PortOpenFailure::Cause cause = PortOpenFailure::Cause::CertificateUntrusted;
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            cause = PortOpenFailure::Cause::CertificateNameMismatch;
            errorRank = 1;
            break;
        case QSslError::CertificateExpired:
            cause = PortOpenFailure::Cause::CertificateExpired;
            errorRank = 2;
            break;
        case QSslError::CertificateNotYetValid:
            cause = PortOpenFailure::Cause::CertificateNotYetValid;
            errorRank = 2;
            break;
        default:
            break;
        }
        // With a matching pin and no CA file only time errors count: a self-signed pinned
        // certificate that has expired brings ranks 0 and 2, and is refused as CertificateExpired.
        if (pinned && tls.trusted.isEmpty() && errorRank < 2)
            continue;
        // The facts stay the server's own certificate's, whichever of its chain the error
        // names: a pin is checked against that one.
        if (errorRank < rank) {
            rank = errorRank;
            refusal.cause = cause;
            refusal.systemText = error.errorString();
        }
    }
    if (rank == 4)
        return std::nullopt;
    return refusal;
}

bool certificateNamesChecked(const QSslCertificate& peer, const LoadedTlsCredentials& tls,
                             const QString& host)
{
    if (tls.pin && tls.trusted.isEmpty())
        return true;
    return certificateNamesHost(peer, host);
}

} // namespace vantrel
