/*
 * Explains failures of serial and network ports to the user, mostly with a remedy such as another
 * port name or an option to give. openFailure is the entry for a port that did not open: it words
 * the plain causes itself and passes the TLS ones to tlsOpenFailure, which in turn uses
 * tlsCredentialsFailure for certificate and key files. portWentAway does the same for a line lost
 * after opening, and shares closedAfterTlsBegan with the open path so both give the same advice.
 * An empty reason travels up as an empty string, and these two entries then fall back to a bare
 * sentence.
 */
#include "texts/port_texts.h"

#include "link/key_passphrase.h"
#include "link/network_port.h"

#include <chrono>

namespace vantrel::texts {

namespace {

// The server gave no reason: what a server that closes so usually means, said as such.
QString closedAfterTlsBegan(bool clientCertificateGiven)
{
    // The flag tells which remedy can apply: a certificate that was given may need allowing on the
    // server, while one that was not given may be what the server wanted. Both texts say "if",
    // because the server did not state its reason.
    return clientCertificateGiven
               ? QStringLiteral("the device server closed the connection right after TLS began, "
                                "without saying why: if it refused the client certificate, have "
                                "it allowed on the server (ser2net: its authdir's allowed_certs)")
               : QStringLiteral("the device server closed the connection right after TLS began, "
                                "without saying why: if it wants a client certificate, give "
                                "--cert FILE --key FILE");
}

// Only what would let this user in: joining the device's group helps only where the group
// may read and write it.
QString accessDenied(const PortOpenFailure& failure)
{
    // The remedy is decided before this point; here it only selects the text. JoinGroup needs
    // deviceGroup filled in, OwnerOrUdevRule needs deviceOwner. With no remedy the sentence stops
    // at "permission denied" rather than offer advice that would not help.
    switch (failure.remedy) {
    case PortOpenFailure::Remedy::JoinGroup:
        // One arg() call replaces both %1 markers, so the group shown and the group in the command
        // are the same.
        return QStringLiteral(
                   "permission denied (the device belongs to group %1): add yourself to the group "
                   "(sudo usermod -aG %1 $USER) and log in again")
            .arg(failure.deviceGroup);
    case PortOpenFailure::Remedy::OwnerOrUdevRule:
        return QStringLiteral(
                   "permission denied (only its owner %1 may open the device): run as %1, or give "
                   "access with a udev rule")
            .arg(failure.deviceOwner);
    case PortOpenFailure::Remedy::None:
        break;
    }
    return QStringLiteral("permission denied");
}

// What went wrong in reaching a device server inside TLS, and what to do.
QString tlsOpenFailure(const PortOpenFailure& failure)
{
    const CertificateFacts& c = failure.certificate;
    // The quoted 'UTC' is literal text and converts nothing, so each use below calls toUTC()
    // first. A time of 14:30 at UTC+2 is printed as "12:30 UTC"; without the conversion the label
    // would be wrong.
    const QString date = QStringLiteral("yyyy-MM-dd HH:mm 'UTC'");
    switch (failure.cause) {
    case PortOpenFailure::Cause::TlsCredentials:
        // The credentials text may already name a file or an option; the device is put in front to
        // tell which port was being opened.
        return QStringLiteral("%1: %2").arg(failure.device,
                                            tlsCredentialsFailure(failure.credentials));
    case PortOpenFailure::Cause::TlsNotSpoken:
        // What the server said is quoted when there is any, as a greeting in plain text helps to
        // recognise the service behind the port.
        return failure.serverText.isEmpty()
                   ? QStringLiteral(
                         "%1: the port speaks no TLS (a plain port): name it tcp:// or rfc2217://")
                         .arg(failure.device)
                   : QStringLiteral("%1: the port speaks no TLS (a plain port; it said \"%2\"): "
                                    "name it tcp:// or "
                                    "rfc2217://")
                         .arg(failure.device, failure.serverText);
    case PortOpenFailure::Cause::TlsOnPlainName:
        // The name to use comes ready-made in suggestedName, so the scheme is not worked out here.
        return QStringLiteral("%1: the port speaks TLS: name it %2")
            .arg(failure.device, failure.suggestedName);
    case PortOpenFailure::Cause::CertificateUntrusted:
        // Subject and issuer come from the server's certificate and may hold any characters, a
        // "%4" included. Passing all four texts in one arg() call keeps such characters from being
        // filled in as markers. The fingerprint appears twice, once to be confirmed with the owner
        // and once inside the --pin option, ready to copy.
        return QStringLiteral(
                   "%1: the server's certificate is not trusted (subject \"%2\", issuer \"%3\", "
                   "SHA-256 %4): if the server's owner confirms this fingerprint, trust it with "
                   "--ca "
                   "FILE (the CA's certificate, or the server's own) or --pin sha256:%4")
            .arg(failure.device, c.subject, c.issuer, c.sha256);
    case PortOpenFailure::Cause::CertificateNameMismatch:
        // Three different things are shown: device is the port as named, host is the name the
        // certificate was checked against, and names lists what the certificate does cover, joined
        // by commas.
        return QStringLiteral("%1: the server's certificate is not made out to %2 (it names %3): "
                              "name the server "
                              "as its certificate does, or have its certificate made for %2")
            .arg(failure.device, failure.host, c.names.join(QStringLiteral(", ")));
    case PortOpenFailure::Cause::CertificateExpired:
        return QStringLiteral(
                   "%1: the server's certificate expired on %2: have it renewed on the server (or "
                   "check this computer's clock)")
            .arg(failure.device, c.notAfter.toUTC().toString(date));
    case PortOpenFailure::Cause::CertificateNotYetValid:
        return QStringLiteral("%1: the server's certificate is valid only from %2: check this "
                              "computer's clock "
                              "(or the server's certificate)")
            .arg(failure.device, c.notBefore.toUTC().toString(date));
    case PortOpenFailure::Cause::CertificatePinMismatch:
        // The fingerprint presented comes first and the pinned one second; swapping the arguments
        // would have the user pin the wrong one.
        return QStringLiteral(
                   "%1: the server's certificate (SHA-256 %2) is not the one pinned (%3): another "
                   "server, or a new certificate; ask the server's owner before pinning it")
            .arg(failure.device, c.sha256, failure.pin);
    case PortOpenFailure::Cause::ClientCertificateRequired:
        return QStringLiteral("%1: the server asks for a client certificate and none was given: "
                              "give --cert FILE "
                              "--key FILE")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClientCertificateRefused:
        return QStringLiteral(
                   "%1: the server refused the client certificate: have it allowed on the server "
                   "(ser2net: its authdir's allowed_certs), or give the certificate made for this "
                   "site")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClosedAfterTlsBegan:
        return QStringLiteral("%1: %2").arg(failure.device,
                                            closedAfterTlsBegan(failure.clientCertificateGiven));
    case PortOpenFailure::Cause::TlsUndecidable:
        // The round trip is printed in milliseconds and the limit in seconds. duration_cast drops
        // any fraction, so a limit of 3500 ms would read as "3 s".
        return QStringLiteral("%1: nothing was sent: the path's round trip (%2 ms) is too long to "
                              "tell within %3 s a TLS server from a telnet one, which speaks "
                              "first")
            .arg(failure.device)
            .arg(failure.roundTrip.count())
            .arg(std::chrono::duration_cast<std::chrono::seconds>(kTlsListenLimit).count());
    case PortOpenFailure::Cause::TlsFailed:
        return QStringLiteral("%1: TLS failed: %2").arg(failure.device, failure.systemText);
    // Takes in the causes that have nothing to do with TLS. Because of this default, a compiler's
    // check for unhandled enumerators stays quiet here: a new TLS cause needs a case in this
    // switch as well as in the list in openFailure, or the user sees just "cannot open the port".
    default:
        return {};
    }
}

} // namespace

// Builds the reason in `why` and wraps it at the end: a server that closed the line, with no other
// name to suggest, gives "the port went away (the device server closed the connection)". Without a
// loss, or with an empty system text, the sentence stands without parentheses.
QString portWentAway(const std::optional<LineLoss>& loss)
{
    QString why;
    if (loss) {
        switch (loss->kind) {
        case LineLoss::Kind::System:
            why = loss->systemText;
            break;
        case LineLoss::Kind::DeviceGone:
            // Returned whole, past the wrapping below, because it is already a full sentence about
            // the port.
            return QStringLiteral(
                "the port is gone (the device was unplugged, or its other end closed)");
        case LineLoss::Kind::ServerClosed:
            // A suggested name turns the bare statement into a hint that the port may speak TLS;
            // with an empty one there is nothing to recommend.
            why = loss->suggestedName.isEmpty()
                      ? QStringLiteral("the device server closed the connection")
                      : QStringLiteral("the device server closed the connection without a "
                                       "word; a TLS port is named %1")
                            .arg(loss->suggestedName);
            break;
        case LineLoss::Kind::ClosedAfterTlsBegan:
            why = closedAfterTlsBegan(loss->clientCertificateGiven);
            break;
        case LineLoss::Kind::ClientCertificateRequired:
            why = QStringLiteral(
                "the device server closed the connection after TLS began: it asks for a "
                "client certificate and none was given");
            break;
        case LineLoss::Kind::ClientCertificateRefused:
            why = QStringLiteral(
                "the device server closed the connection after TLS began: it refused the "
                "client certificate");
            break;
        case LineLoss::Kind::TlsOnPlainName:
            why =
                QStringLiteral("the device server speaks TLS: name it %1").arg(loss->suggestedName);
            break;
        case LineLoss::Kind::TelnetOnRawPort:
            // The device is named here, unlike in the other reasons, to set the name in use beside
            // the one to use instead.
            why = QStringLiteral("%1: a telnet (RFC 2217) port, not raw TCP: name it %2")
                      .arg(loss->device, loss->suggestedName);
            break;
        }
    }
    if (why.isEmpty())
        return QStringLiteral("the port went away");
    return QStringLiteral("the port went away (%1)").arg(why);
}

// Says what is wrong with the pin, certificate, key or passphrase given for TLS. Which fields of
// the failure must be filled depends on its kind: most need file, the passphrase file's kinds need
// passphraseFile too, and the two about access by others also need mode. Kind::None gives an empty
// text.
QString tlsCredentialsFailure(const TlsCredentialsFailure& failure)
{
    using Kind = TlsCredentialsFailure::Kind;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::MalformedPin:
        // For this kind systemText holds the pin as it was given, not a message from the system.
        return QStringLiteral(
                   "--pin %1: a pin is sha256: and the certificate's 64 hexadecimal digits "
                   "(openssl x509 -noout -fingerprint -sha256 -in FILE prints them)")
            .arg(failure.systemText);
    case Kind::CertificateWithoutKey:
        return QStringLiteral("--cert %1 needs --key, the client certificate's private key")
            .arg(failure.file);
    case Kind::KeyWithoutCertificate:
        return QStringLiteral("--key %1 needs --cert, the client certificate").arg(failure.file);
    case Kind::Unreadable:
        return QStringLiteral("cannot read %1: %2").arg(failure.file, failure.systemText);
    case Kind::NoCertificate:
        return QStringLiteral("%1 holds no PEM certificate").arg(failure.file);
    case Kind::NoKey:
        return QStringLiteral("%1 holds no PEM private key").arg(failure.file);
    case Kind::KeyReadableByOthers:
        // The mode is printed in base 8, padded with zeros to four digits: permissions of octal
        // 640 read "0640", the notation chmod takes. The file's %1 stands both at the start and in
        // the command.
        return QStringLiteral("%1: the private key may be read by others (mode %2); it is not used "
                              "until it is "
                              "its owner's alone: chmod 600 %1")
            .arg(failure.file)
            .arg(failure.mode, 4, 8, QLatin1Char('0'));
    case Kind::KeyHasPassphrase:
        // The environment variable's name is taken from the constant, so the advice follows if the
        // variable is renamed. FILE stays as a placeholder for the user to replace.
        return QStringLiteral("%1: the private key has a passphrase, and there is no terminal "
                              "to ask for it: name a file whose first line is the passphrase "
                              "(chmod 600) with --key-passphrase-file FILE or %2=FILE")
            .arg(failure.file, QLatin1String(kKeyPassphraseFileVariable));
    case Kind::WrongPassphrase:
        // An empty passphraseFile means that the passphrase was typed at the terminal; otherwise
        // the message names the file whose first line was tried.
        if (failure.passphraseFile.isEmpty())
            return QStringLiteral("%1: the passphrase typed does not open the private key")
                .arg(failure.file);
        return QStringLiteral("%1: the passphrase in %2 (its first line) does not open the "
                              "private key")
            .arg(failure.file, failure.passphraseFile);
    case Kind::PassphraseFileUnreadable:
        // Two files are involved: the private key leads the sentence, and the passphrase file is
        // the one that could not be read, for the reason in systemText.
        return QStringLiteral("%1: cannot read the passphrase file %2: %3")
            .arg(failure.file, failure.passphraseFile, failure.systemText);
    case Kind::PassphraseFileReadableByOthers:
        // The first arg() call fills %1 and %2 with the two files and leaves %3 for the mode,
        // which needs the overload with width and base. The command names the passphrase file, not
        // the key.
        return QStringLiteral("%1: the passphrase file %2 may be read by others (mode %3); it is "
                              "not used until it is its owner's alone: chmod 600 %2")
            .arg(failure.file, failure.passphraseFile)
            .arg(failure.mode, 4, 8, QLatin1Char('0'));
    case Kind::PassphraseNotTyped:
        return QStringLiteral("%1: no passphrase was typed for the private key (the terminal "
                              "closed)")
            .arg(failure.file);
    case Kind::KeyDoesNotMatchCertificate:
        return QStringLiteral(
                   "%1 is not the private key of the client certificate given with --cert")
            .arg(failure.file);
    case Kind::NoTlsSupport:
        // The one failure here that lies in the installation rather than in what the user gave, so
        // no file or option is named.
        return QStringLiteral(
            "this system's Qt has no TLS backend (Qt's OpenSSL plugin, in libqt6network6)");
    }
    // Reached just by a value outside the cases above. Without a default label, a compiler can
    // warn when a new kind is added and not handled.
    return {};
}

QString keyPassphrasePrompt(const QString& keyFile)
{
    // The space at the end separates the prompt from what follows it on the terminal.
    return QStringLiteral("Passphrase for %1: ").arg(keyFile);
}

QString networkNameProblem(const NetworkNameProblem& problem)
{
    using Kind = NetworkNameProblem::Kind;
    // What this text holds depends on the kind: the scheme, the host, the address, the port or
    // what follows it. Some kinds carry their whole meaning in the kind itself and leave it
    // unused.
    const QString text = QString::fromStdString(problem.text);
    switch (problem.kind) {
    case Kind::UnknownScheme:
        return QStringLiteral(
                   "%1 is no kind of port here: a network port is named tcp://HOST:PORT (raw TCP) "
                   "or rfc2217://HOST:PORT, inside TLS tls://HOST:PORT or rfc2217+tls://HOST:PORT")
            .arg(text);
    case Kind::NoHost:
        return QStringLiteral("no host before the port (name it tcp://HOST:PORT)");
    case Kind::BadHost:
        // The quotes make an odd or blank character in the host visible to the user.
        return QStringLiteral("\"%1\" is not a host name or an IPv4 address").arg(text);
    case Kind::BadIpv6:
        return QStringLiteral("[%1] is not an IPv6 address").arg(text);
    case Kind::UnclosedBracket:
        return QStringLiteral("the IPv6 address has no closing ] (name it tcp://[ADDRESS]:PORT)");
    case Kind::Ipv6NeedsBrackets:
        // The brackets are needed because an IPv6 address has colons of its own, which could not
        // be told from the one before the port.
        return QStringLiteral("an IPv6 address goes in brackets, as tcp://[::1]:PORT");
    case Kind::NoPort:
        return QStringLiteral("no port number (name it tcp://HOST:PORT)");
    case Kind::PortNotNumber:
        return QStringLiteral("port \"%1\" is not a number").arg(text);
    case Kind::PortOutOfRange:
        // The port is inserted as the text that was given, so even a number too large for an
        // integer is shown unchanged. The bounds come from the constants and follow them if they
        // change.
        return QStringLiteral("port %1 is out of range %2-%3")
            .arg(text)
            .arg(NetworkNameProblem::kFirstPort)
            .arg(NetworkNameProblem::kLastPort);
    case Kind::TextAfterPort:
        return QStringLiteral("\"%1\" after the port: a network port has no path").arg(text);
    }
    return {};
}

// Collects the reason in `why` and puts "cannot open the port: " in front of it: a refused
// connection to host:4001 gives "cannot open the port: host:4001: connection refused". The network
// causes that concern one server start with the device; local causes such as InUse do not repeat
// it.
QString openFailure(const PortOpenFailure& failure)
{
    QString why;
    switch (failure.cause) {
    case PortOpenFailure::Cause::None:
        // Leaves the reason empty, which ends in the bare sentence below.
        break;
    case PortOpenFailure::Cause::NoName:
        why = QStringLiteral("no port named");
        break;
    case PortOpenFailure::Cause::NotFound:
        why = QStringLiteral("no such device: check the name and that the reader is connected "
                             "('vantrel-cli ports' lists the ports found)");
        break;
    case PortOpenFailure::Cause::AccessDenied:
        why = accessDenied(failure);
        break;
    case PortOpenFailure::Cause::InUse:
        why = QStringLiteral("another program holds it");
        break;
    case PortOpenFailure::Cause::Other:
        // The system's own words are passed on as they are; if they are empty, the bare sentence
        // is used.
        why = failure.systemText;
        break;
    case PortOpenFailure::Cause::Stopped:
        why = QStringLiteral("stopped");
        break;
    case PortOpenFailure::Cause::BadNetworkName:
        why = QStringLiteral(
            "a network port is named tcp://HOST:PORT or rfc2217://HOST:PORT (tls://HOST:PORT or "
            "rfc2217+tls://HOST:PORT inside TLS)");
        break;
    case PortOpenFailure::Cause::HostNotFound:
        why = QStringLiteral("%1: host unknown").arg(failure.device);
        break;
    case PortOpenFailure::Cause::ConnectionRefused:
        why = QStringLiteral("%1: connection refused").arg(failure.device);
        break;
    case PortOpenFailure::Cause::ConnectTimeout:
        // The figure comes from the same constant that the name lookup's message uses below, so
        // both state one limit, cut to whole seconds.
        why = QStringLiteral("%1: no answer within %2 s")
                  .arg(failure.device)
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(kConnectTimeout).count());
        break;
    case PortOpenFailure::Cause::InUseByOtherClient:
        // The server's words are quoted because they may say who holds the port, and they back up
        // the claim that it is in use.
        why = QStringLiteral("%1: in use by another client of the device server (it said \"%2\")")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerRefused:
        why = QStringLiteral("%1: the device server said \"%2\" and closed the connection")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerClosed:
        // suggestedName is filled when another name is worth trying; without one the sentence
        // makes no guess about TLS.
        why = failure.suggestedName.isEmpty()
                  ? QStringLiteral("%1: the device server closed the connection without a word")
                        .arg(failure.device)
                  : QStringLiteral("%1: the device server closed the connection without a "
                                   "word; a TLS port is named %2")
                        .arg(failure.device, failure.suggestedName);
        break;
    case PortOpenFailure::Cause::TelnetOnRawPort:
        why =
            failure.tls
                ? QStringLiteral("%1: a telnet (RFC 2217) port inside TLS, not raw: name it %2")
                      .arg(failure.device, failure.suggestedName)
                : QStringLiteral("%1: a telnet (RFC 2217) port, not raw TCP: name it rfc2217://%1")
                      .arg(failure.device);
        break;
    case PortOpenFailure::Cause::TooManyOpenFiles:
        // No device is named: the limit belongs to the process, so the shortage is not a fault of
        // this port.
        why = QStringLiteral("too many open files (limit %1)").arg(failure.openFilesLimit);
        break;
    case PortOpenFailure::Cause::NotRfc2217Server:
        why = failure.tls
                  ? QStringLiteral(
                        "%1: the server does not speak RFC 2217 inside TLS (name it tls://)")
                        .arg(failure.device)
                  : QStringLiteral("%1: the server does not speak RFC 2217 (name it tcp://)")
                        .arg(failure.device);
        break;
    case PortOpenFailure::Cause::NameLookupTimeout:
        why = QStringLiteral("%1: the name lookup did not finish within %2 s")
                  .arg(failure.device)
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(kConnectTimeout).count());
        break;
    // These causes are listed one by one instead of under a default, so that a compiler can point
    // out a new cause that this switch does not handle. Each has its own case in tlsOpenFailure,
    // and its text comes back with the device already in front.
    case PortOpenFailure::Cause::TlsCredentials:
    case PortOpenFailure::Cause::TlsNotSpoken:
    case PortOpenFailure::Cause::TlsOnPlainName:
    case PortOpenFailure::Cause::CertificateUntrusted:
    case PortOpenFailure::Cause::CertificateNameMismatch:
    case PortOpenFailure::Cause::CertificateExpired:
    case PortOpenFailure::Cause::CertificateNotYetValid:
    case PortOpenFailure::Cause::CertificatePinMismatch:
    case PortOpenFailure::Cause::ClientCertificateRequired:
    case PortOpenFailure::Cause::ClientCertificateRefused:
    case PortOpenFailure::Cause::ClosedAfterTlsBegan:
    case PortOpenFailure::Cause::TlsUndecidable:
    case PortOpenFailure::Cause::TlsFailed:
        why = tlsOpenFailure(failure);
        break;
    }
    // The fallback covers Cause::None, an empty system text and a cause without a case, so the
    // user still gets a full sentence and not one ending in a colon.
    return why.isEmpty() ? QStringLiteral("cannot open the port")
                         : QStringLiteral("cannot open the port: ") + why;
}

} // namespace vantrel::texts
