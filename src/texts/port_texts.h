#pragma once
// The English words for ports, device servers and TLS: a port that cannot be opened or
// went away, a network port's name that is wrong, TLS credentials that cannot be used.

#include "core/port_address.h"
#include "link/line_loss.h"
#include "link/port_open_failure.h"
#include "link/tls_setup.h"

#include <QString>

#include <optional>

namespace vantrel::texts {

// "the port went away", with why when the line said.
QString portWentAway(const std::optional<LineLoss>& loss = std::nullopt);

// What is wrong with a network port's name: "port 65536 is out of range 1-65535".
QString networkNameProblem(const NetworkNameProblem& problem);
// "cannot open the port: no such device".
QString openFailure(const PortOpenFailure& failure);
// What is wrong with the TLS credentials named (--ca, --pin, --cert, --key, or a site's
// server), and what to do about it.
QString tlsCredentialsFailure(const TlsCredentialsFailure& failure);
// The terminal's question for an encrypted key's passphrase.
QString keyPassphrasePrompt(const QString& keyFile);

} // namespace vantrel::texts
