#pragma once
// What a server that refused an open while we listened meant: it closed (with or without
// a word), spoke telnet on a raw port, or answered our plain bytes in TLS. Decided from
// what was heard, without the connection.

#include "core/port_address.h"
#include "link/port_open_failure.h"

#include <QByteArray>
#include <QSsl>
#include <QString>

#include <optional>

namespace vantrel {

// The bytes a server sent before the open completed are quoted up to this much.
inline constexpr qsizetype kOpenTextLimit = 512;

struct ListenHeard
{
    NetworkAddress address;
    // Everything the server sent before the open completed (bounded): a refusal text, or
    // a TLS record.
    QByteArray text;
    bool anyByteReceived = false;
    bool telnetOnRaw = false;
    bool peerClosed = false;
    // The system's words for the close, empty when the server closed it.
    QString closeReason;
    // TLS: the first alert the server sent, and whether a client certificate was given.
    std::optional<QSsl::AlertType> alert;
    bool clientCertificateGiven = false;
};

// The refusal, or nothing when the server took the open.
std::optional<PortOpenFailure> refusalAfterListening(const ListenHeard& heard);

// The alerts by which a TLS server says it wants a client certificate or refuses the one
// it got.
bool isCertificateAlert(QSsl::AlertType type);

// A server's words as printable text, white space folded, quoted up to a length.
QString printableServerText(const QByteArray& bytes);

// The port's name under another scheme ("rfc2217+tls://HOST:PORT" and the like): what a
// refusal suggests.
QString nameWithScheme(NetworkAddress address, NetworkAddress::Protocol protocol, bool tls);

} // namespace vantrel
