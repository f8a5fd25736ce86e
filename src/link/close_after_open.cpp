#include "link/close_after_open.h"

namespace vantrel {

LineLoss lossOnClose(const ListenHeard& heard, bool soonAfterOpen)
{
    LineLoss loss;
    loss.device = QString::fromStdString(heard.address.hostAndPort());
    loss.kind = heard.closeReason.isEmpty() ? LineLoss::Kind::ServerClosed : LineLoss::Kind::System;
    loss.systemText = heard.closeReason;
    if (!heard.anyByteReceived && heard.address.tls && soonAfterOpen) {
        // A server that weighs the client certificate after the handshake may close only
        // once our first bytes are on their way: they reached no reader. Only its alert
        // says that this was its reason.
        loss.clientCertificateGiven = heard.clientCertificateGiven;
        if (!heard.alert || !isCertificateAlert(*heard.alert))
            loss.kind = LineLoss::Kind::ClosedAfterTlsBegan;
        else
            loss.kind = heard.clientCertificateGiven ? LineLoss::Kind::ClientCertificateRefused
                                                     : LineLoss::Kind::ClientCertificateRequired;
    } else if (!heard.anyByteReceived && !heard.address.tls && heard.closeReason.isEmpty()) {
        // Closed on our first bytes without a word, as a TLS server named plain does; it
        // is not probed with TLS (a hello would reach a raw port's reader), only told how
        // a TLS port is named.
        loss.suggestedName = nameWithScheme(heard.address, heard.address.protocol, true);
    }
    return loss;
}

} // namespace vantrel
