#pragma once
// Whether a TLS server's certificate is taken: the errors Qt found in its chain, the pin,
// and the names it gives, judged as one.

#include "link/port_open_failure.h"
#include "link/tls_setup.h"

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <optional>

namespace vantrel {

// Why `peer` is refused for `host` given Qt's `errors`, worst first (who vouches for it,
// then whom it names, then its time); nothing when none of them counts. A pinned
// certificate needs no one to vouch for it nor to name the host, unless a CA file was
// given as well; its time counts all the same.
std::optional<PortOpenFailure> certificateRefusal(const QList<QSslError>& errors,
                                                  const QSslCertificate& peer,
                                                  const LoadedTlsCredentials& tls,
                                                  const QString& host);

// Whether the certificate names the host the port names. Where it has DNS or IP
// alternative names only they count; a pinned certificate needs not name it, unless a CA
// file was given as well.
bool certificateNamesChecked(const QSslCertificate& peer, const LoadedTlsCredentials& tls,
                             const QString& host);

} // namespace vantrel
