#pragma once
// Why a port could not be opened, as data: what Qt Serial Port reported, what the system
// said, and what of it a technician can act on. The window words it.

#include "link/tls_setup.h"

#include <QSerialPort>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

struct PortOpenFailure
{
    enum class Cause {
        None,         // the port opened
        NoName,       // nothing was named
        NotFound,     // no such device
        AccessDenied, // the device's permissions keep this user out (Unix)
        InUse,        // another program holds the port
        Other,        // anything else: systemText says what
        Stopped,      // the user stopped the open while it waited (a network connect)
        // A serial device server on the network (tcp:// and rfc2217:// names); device
        // is then HOST:PORT.
        BadNetworkName,     // not tcp://HOST:PORT or rfc2217://HOST:PORT
        HostNotFound,       // the host name is not known
        ConnectionRefused,  // nothing listens on that port
        ConnectTimeout,     // no answer within the connect time-out
        InUseByOtherClient, // the server serves the device to another client
        ServerRefused,      // the server sent serverText and closed the connection
        // The server closed the connection without a word; on a plain name,
        // suggestedName is the port's name inside TLS, should it be a TLS port.
        ServerClosed,
        TelnetOnRawPort, // a telnet (RFC 2217) port named as tcp:// (or tls://)
        // The process has as many files open as it may (openFilesLimit): the port or its
        // connection could not get a descriptor.
        TooManyOpenFiles,
        NotRfc2217Server,  // rfc2217:// named, but the server did not agree to the COM-PORT-OPTION
        NameLookupTimeout, // the host name's lookup did not finish within the connect time-out
        // Inside TLS (tls:// and rfc2217+tls:// names); no byte of the reader's was sent.
        TlsCredentials,            // the credentials cannot be used: credentials says why
        TlsNotSpoken,              // the server answers no TLS: a plain port named tls://
        TlsOnPlainName,            // a TLS port named tcp:// or rfc2217://
        CertificateUntrusted,      // no trusted certificate vouches for the server's: certificate
        CertificateNameMismatch,   // host is not among the certificate's names
        CertificateExpired,        // the certificate's time is over (certificate.notAfter)
        CertificateNotYetValid,    // its time has not begun (certificate.notBefore)
        CertificatePinMismatch,    // its fingerprint is not the pinned one (pin)
        ClientCertificateRequired, // the server asks for a client certificate; none was given
        ClientCertificateRefused,  // the server refused the client certificate given
        // The server closed the connection right after TLS began, without an alert
        // saying why (clientCertificateGiven).
        ClosedAfterTlsBegan,
        // The path's round trip (roundTrip) is too long to tell, within kTlsListenLimit,
        // a TLS server from one that speaks first: nothing was sent.
        TlsUndecidable,
        TlsFailed, // any other TLS failure: systemText says what
    };

    Cause cause = Cause::None;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    // The system's own words for it, as Qt Serial Port passed them on.
    QString systemText;
    // The device file that was tried (Unix) or the port name; HOST:PORT for a device
    // server.
    QString device;
    // What a device server said before it closed the connection, as printable text.
    QString serverText;
    // AccessDenied: the group that owns the device (dialout on most systems), empty when
    // the device's group cannot be read, and the user that owns it.
    QString deviceGroup;
    QString deviceOwner;
    // AccessDenied: what would let this user open the device. Joining the device's group
    // helps only where the group may read and write it; a device only its owner may open
    // (crw------- root root) needs its owner or a udev rule that grants access.
    enum class Remedy { None, JoinGroup, OwnerOrUdevRule };
    Remedy remedy = Remedy::None;
    // TooManyOpenFiles: the process's limit of open files.
    quint64 openFilesLimit = 0;

    // TLS: the name this port answers to (TelnetOnRawPort, TlsNotSpoken, TlsOnPlainName),
    // "rfc2217+tls://HOST:PORT" and the like.
    QString suggestedName;
    // The host name checked against the certificate.
    QString host;
    // The server's certificate, when one was received.
    CertificateFacts certificate;
    // CertificatePinMismatch: the pin given.
    QString pin;
    // TlsCredentials: which file and what is wrong with it.
    TlsCredentialsFailure credentials;
    // Whether the connection was inside TLS.
    bool tls = false;
    // ClosedAfterTlsBegan: whether a client certificate was given.
    bool clientCertificateGiven = false;
    // TlsUndecidable: the round trip measured on the path.
    std::chrono::milliseconds roundTrip{0};
};

// Classifies a failed open of `portName`. On Unix the device file is examined with the
// caller's own permissions: QSerialPort reports a lock held by another program and a
// device the user may not open alike, as PermissionError.
// `failure` as TooManyOpenFiles when the process cannot open one more file now (what the
// system reports for it varies: "Out of resources" from a socket, the errno's text, or a
// lock file that could not be made); otherwise `failure` unchanged. A failure whose cause
// is certain (no such device, no permission, a malformed name) stays as it is.
PortOpenFailure withDescriptorShortage(PortOpenFailure failure);

// TooManyOpenFiles, with the limit, when fewer than `headroom` more files can be opened
// now; nothing otherwise. Asked before a port's thread is started: the thread's event
// dispatcher needs a descriptor of its own, and cannot do without it.
std::optional<PortOpenFailure> descriptorsShort(int headroom);

// Why the serial port `portName` did not open, from the port's error, its words and the
// errno the open left (0 when not known).
PortOpenFailure classifyOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                    const QString& systemText, int openErrno = 0);

} // namespace vantrel
