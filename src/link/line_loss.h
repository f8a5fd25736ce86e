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
        // The device server closed the connection; with suggestedName, on our first
        // bytes and without a word, as a TLS server named plain would.
        ServerClosed,
        // Inside TLS, the server closed the connection right after TLS began, before any
        // byte of the reader's came: its answer to the client certificate, as its alert
        // said.
        ClientCertificateRequired, // it asks for one and none was given
        ClientCertificateRefused,  // it refused the one given
        // The same close without an alert: the server gave no reason
        // (clientCertificateGiven says whether one was sent, should it have asked).
        ClosedAfterTlsBegan,
        // A plain name's first bytes went to a TLS server, which closed on them: the port
        // answers to suggestedName.
        TlsOnPlainName,
        // A telnet (RFC 2217) server behind a port named raw, recognised after the open:
        // the port answers to suggestedName.
        TelnetOnRawPort,
    };
    Kind kind = Kind::System;
    // ClosedAfterTlsBegan: whether a client certificate was given.
    bool clientCertificateGiven = false;
    QString systemText;
    // A device server's HOST:PORT.
    QString device;
    QString suggestedName;
};

} // namespace vantrel
