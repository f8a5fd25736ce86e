#pragma once
// Why a line that was open went away, as data: the front ends word it.

#include <QString>

namespace vantrel {

struct LineLoss
{
    enum class Kind {
        System, // the system's error: systemText says what
        // The device itself is gone: an adapter unplugged, a pseudo-terminal whose other
        // end closed (the system then says only "Inappropriate ioctl for device").
        DeviceGone,
        ServerClosed, // the device server closed the connection
        // Inside TLS, the server closed the connection right after TLS began, before any
        // byte of the reader's came: its answer to the client certificate.
        ClientCertificateRequired, // it asks for one and none was given
        ClientCertificateRefused,  // it refused the one given
        // A plain name's first bytes went to a TLS server, which closed on them: the port
        // answers to suggestedName.
        TlsOnPlainName,
        // A telnet (RFC 2217) server behind a port named raw, recognised after the open:
        // the port answers to suggestedName.
        TelnetOnRawPort,
    };
    Kind kind = Kind::System;
    QString systemText;
    // A device server's HOST:PORT.
    QString device;
    QString suggestedName;
};

} // namespace vantrel
