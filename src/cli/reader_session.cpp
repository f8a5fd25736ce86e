#include "cli/reader_session.h"

#include "core/config_commands.h"
#include "link/config_sequences.h"
#include "link/port_open_failure.h"
#include "cli/tls_options.h"
#include "link/serial_link.h"

namespace vantrel::cli {

namespace {

QString keyed(const std::string& key, const QString& what)
{
    return QString::fromStdString(key) + QStringLiteral(": ") + what;
}

QString milliseconds(std::chrono::milliseconds timeout)
{
    return QString::number(timeout.count()) + QStringLiteral(" ms");
}

} // namespace

ReaderSession::ReaderSession(SerialLink& link, const QString& port) : link_(link), port_(port)
{
    lostConnection_ = QObject::connect(&link_, &SerialLink::portLost,
                                       [this](const QString& reason) { lostReason_ = reason; });
}

ReaderSession::~ReaderSession()
{
    QObject::disconnect(lostConnection_);
}

bool ReaderSession::open()
{
    if (link_.openNamedPort(port_))
        return true;
    failure_ = openFailureText(link_);
    return false;
}

QString ReaderSession::lostOr(const QString& otherwise) const
{
    // A telnet server found behind a raw port after the open: refused as at the open.
    if (!link_.isOpen() && link_.openFailure().cause == PortOpenFailure::Cause::TelnetOnRawPort)
        return openFailureText(link_);
    if (!lostReason_.isEmpty())
        return QStringLiteral("the port went away (%1)").arg(lostReason_);
    if (!link_.isOpen())
        return QStringLiteral("the port went away");
    return otherwise;
}

std::optional<ReaderSettings> ReaderSession::read()
{
    const ReadOutcome outcome = ReadConfiguration(link_);
    if (!outcome.ok) {
        const ConfigCommand readAll = ReadAllCommand();
        failure_ = keyed(readAll.key, lostOr(QStringLiteral("no reply within ") +
                                             milliseconds(readAll.timeout)));
        return std::nullopt;
    }
    return SettingsFromReply(outcome.reply);
}

bool ReaderSession::write(const ReaderSettings& settings)
{
    if (const auto problem = writeProblemText(settings)) {
        failure_ = *problem;
        return false;
    }
    const WriteOutcome outcome = WriteConfiguration(link_, settings);
    if (outcome.result == WriteOutcome::Result::Written)
        return true;
    failedKey_ = QString::fromStdString(outcome.failedKey);
    failure_ = keyed(outcome.failedKey,
                     lostOr(QStringLiteral("no acknowledgement within ") +
                            milliseconds(outcome.failedTimeout)));
    return false;
}

namespace {

// What went wrong in reaching a device server inside TLS, and what to do.
QString tlsOpenFailureText(const PortOpenFailure& failure)
{
    const CertificateFacts& c = failure.certificate;
    const QString date = QStringLiteral("yyyy-MM-dd HH:mm 'UTC'");
    switch (failure.cause) {
    case PortOpenFailure::Cause::TlsCredentials:
        return QStringLiteral("%1: %2").arg(failure.device, tlsCredentialsFailureText(failure.credentials));
    case PortOpenFailure::Cause::TlsNotSpoken:
        return failure.serverText.isEmpty()
                   ? QStringLiteral("%1: the port speaks no TLS (a plain port): name it tcp:// or rfc2217://")
                         .arg(failure.device)
                   : QStringLiteral("%1: the port speaks no TLS (a plain port; it said \"%2\"): name it tcp:// or "
                                    "rfc2217://")
                         .arg(failure.device, failure.serverText);
    case PortOpenFailure::Cause::TlsOnPlainName:
        return QStringLiteral("%1: the port speaks TLS: name it %2").arg(failure.device, failure.suggestedName);
    case PortOpenFailure::Cause::CertificateUntrusted:
        return QStringLiteral("%1: the server's certificate is not trusted (subject \"%2\", issuer \"%3\", "
                              "SHA-256 %4): if the server's owner confirms this fingerprint, trust it with --ca "
                              "FILE (the CA's certificate, or the server's own) or --pin sha256:%4")
            .arg(failure.device, c.subject, c.issuer, c.sha256);
    case PortOpenFailure::Cause::CertificateNameMismatch:
        return QStringLiteral("%1: the server's certificate is not made out to %2 (it names %3): name the server "
                              "as its certificate does, or have its certificate made for %2")
            .arg(failure.device, failure.host, c.names.join(QStringLiteral(", ")));
    case PortOpenFailure::Cause::CertificateExpired:
        return QStringLiteral("%1: the server's certificate expired on %2: have it renewed on the server (or "
                              "check this computer's clock)")
            .arg(failure.device, c.notAfter.toUTC().toString(date));
    case PortOpenFailure::Cause::CertificateNotYetValid:
        return QStringLiteral("%1: the server's certificate is valid only from %2: check this computer's clock "
                              "(or the server's certificate)")
            .arg(failure.device, c.notBefore.toUTC().toString(date));
    case PortOpenFailure::Cause::CertificatePinMismatch:
        return QStringLiteral("%1: the server's certificate (SHA-256 %2) is not the one pinned (%3): another "
                              "server, or a new certificate; ask the server's owner before pinning it")
            .arg(failure.device, c.sha256, failure.pin);
    case PortOpenFailure::Cause::ClientCertificateRequired:
        return QStringLiteral("%1: the server asks for a client certificate and none was given: give --cert FILE "
                              "--key FILE")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClientCertificateRefused:
        return QStringLiteral("%1: the server refused the client certificate: have it allowed on the server "
                              "(ser2net: its authdir's allowed_certs), or give the certificate made for this "
                              "site")
            .arg(failure.device);
    case PortOpenFailure::Cause::TlsFailed:
        return QStringLiteral("%1: TLS failed: %2").arg(failure.device, failure.systemText);
    default:
        return {};
    }
}

} // namespace

QString openFailureText(const SerialLink& link)
{
    return openFailureText(link.openFailure());
}

QString openFailureText(const PortOpenFailure& failure)
{
    QString why;
    switch (failure.cause) {
    case PortOpenFailure::Cause::None:
        break;
    case PortOpenFailure::Cause::NoName:
        why = QStringLiteral("no port named");
        break;
    case PortOpenFailure::Cause::NotFound:
        why = QStringLiteral("no such device");
        break;
    case PortOpenFailure::Cause::AccessDenied:
        why = failure.deviceGroup.isEmpty()
                  ? QStringLiteral("permission denied")
                  : QStringLiteral("permission denied (the device belongs to group %1)").arg(failure.deviceGroup);
        break;
    case PortOpenFailure::Cause::InUse:
        why = QStringLiteral("another program holds it");
        break;
    case PortOpenFailure::Cause::Other:
        why = failure.systemText;
        break;
    case PortOpenFailure::Cause::BadNetworkName:
        why = QStringLiteral("a network port is named tcp://HOST:PORT or rfc2217://HOST:PORT (tls://HOST:PORT or "
                             "rfc2217+tls://HOST:PORT inside TLS)");
        break;
    case PortOpenFailure::Cause::HostNotFound:
        why = QStringLiteral("%1: host unknown").arg(failure.device);
        break;
    case PortOpenFailure::Cause::ConnectionRefused:
        why = QStringLiteral("%1: connection refused").arg(failure.device);
        break;
    case PortOpenFailure::Cause::ConnectTimeout:
        why = QStringLiteral("%1: no answer within 3 s").arg(failure.device);
        break;
    case PortOpenFailure::Cause::InUseByOtherClient:
        why = QStringLiteral("%1: in use by another client of the device server (it said \"%2\")")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerRefused:
        why = QStringLiteral("%1: the device server said \"%2\" and closed the connection")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerClosed:
        why = QStringLiteral("%1: the device server closed the connection without a word").arg(failure.device);
        break;
    case PortOpenFailure::Cause::TelnetOnRawPort:
        why = failure.tls ? QStringLiteral("%1: a telnet (RFC 2217) port inside TLS, not raw: name it %2")
                                .arg(failure.device, failure.suggestedName)
                          : QStringLiteral("%1: a telnet (RFC 2217) port, not raw TCP: name it rfc2217://%1")
                                .arg(failure.device);
        break;
    case PortOpenFailure::Cause::TooManyOpenFiles:
        why = QStringLiteral("too many open files (limit %1)").arg(failure.openFilesLimit);
        break;
    case PortOpenFailure::Cause::NotRfc2217Server:
        why = failure.tls ? QStringLiteral("%1: the server does not speak RFC 2217 inside TLS (name it tls://)")
                                .arg(failure.device)
                          : QStringLiteral("%1: the server does not speak RFC 2217 (name it tcp://)").arg(failure.device);
        break;
    case PortOpenFailure::Cause::NameLookupTimeout:
        why = QStringLiteral("%1: the name lookup did not finish within 3 s").arg(failure.device);
        break;
    default:
        why = tlsOpenFailureText(failure);
        break;
    }
    return why.isEmpty() ? QStringLiteral("cannot open the port") : QStringLiteral("cannot open the port: ") + why;
}

std::optional<QString> writeProblemText(const ReaderSettings& settings)
{
    const auto problem = FindWriteProblem(settings);
    if (!problem)
        return std::nullopt;
    const QString key = QString::fromStdString(problem->key);
    if (problem->kind == WriteProblem::Kind::NoWiegand)
        return key + QStringLiteral(": no Wiegand type chosen");
    if (problem->kind == WriteProblem::Kind::ControlByte) {
        // Values given by a file or an option were checked before: this one is the
        // reader's own, and sending it back would break the command.
        const std::string_view name = ControlByteName(problem->controlByte);
        return key + QStringLiteral(": the reader's %1 holds a control character (%2) that no command may "
                                    "carry; nothing was sent: give this setting a new value")
                         .arg(QString::fromStdString(SettingName(problem->key)),
                              QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    return key + QStringLiteral(": %1 is %2 bytes long; the reader takes at most %3")
                     .arg(QString::fromStdString(SettingName(problem->key)))
                     .arg(problem->bytes)
                     .arg(kMaxConfigValueBytes);
}

} // namespace vantrel::cli
