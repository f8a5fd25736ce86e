/*
 * Opens one reader's port, reads or writes its settings, and turns what goes wrong into a sentence
 * for the user. A call that fails returns false or nothing and leaves the sentence in failure_ for
 * the caller to fetch. The port must be opened before reading or writing, which use the same link.
 * A lost port is noted by a signal handler, and lostOr then prefers that cause to a plain
 * time-out. The free functions word open failures and settings that cannot be sent.
 */
#include "cli/reader_session.h"

#include "core/config_commands.h"
#include "link/config_sequences.h"
#include "link/port_open_failure.h"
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
    // The handler has no receiver object, so it runs directly in the thread that emits the signal
    // and writes into this session. The connection is kept so that the destructor can cut it.
    lostConnection_ = QObject::connect(&link_, &SerialLink::portLost,
                                       [this](const QString& reason) { lostReason_ = reason; });
}

ReaderSession::~ReaderSession()
{
    // The link may outlive the session, and a later loss must not write into a destroyed object.
    QObject::disconnect(lostConnection_);
}

bool ReaderSession::open()
{
    if (link_.openNamedPort(port_))
        return true;
    failure_ = openFailureText(link_);
    return false;
}

// Picks the most telling cause of a failed transfer: a telnet server on a raw port, then the
// reason the link gave, then a link that closed without one. The caller's own text comes last and
// stands for a port that is still open but stayed silent.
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
        // Built only for its key and time-out, which the message names; the reading itself was
        // done above.
        const ConfigCommand readAll = ReadAllCommand();
        failure_ = keyed(readAll.key, lostOr(QStringLiteral("no reply within ") +
                                             milliseconds(readAll.timeout)));
        return std::nullopt;
    }
    return SettingsFromReply(outcome.reply);
}

bool ReaderSession::write(const ReaderSettings& settings)
{
    // The settings are checked before anything is sent, so a refusal here leaves the reader as it
    // was. It does not set failedKey_, which names a command that failed on the line.
    if (const auto problem = writeProblemText(settings)) {
        failure_ = *problem;
        return false;
    }
    const WriteOutcome outcome = WriteConfiguration(link_, settings);
    if (outcome.result == WriteOutcome::Result::Written)
        return true;
    failedKey_ = QString::fromStdString(outcome.failedKey);
    // For the key ZNOC and a time-out of 1000 ms on an open port this gives "ZNOC: no
    // acknowledgement within 1000 ms"; with the port closed and no reason known, "ZNOC: the port
    // went away".
    failure_ = keyed(outcome.failedKey, lostOr(QStringLiteral("no acknowledgement within ") +
                                               milliseconds(outcome.failedTimeout)));
    return false;
}

QString openFailureText(const SerialLink& link)
{
    return openFailureText(link.openFailure());
}

QString openFailureText(const PortOpenFailure& failure)
{
    QString why;
    switch (failure.cause) {
    // Leaves why empty, which yields the general sentence without a cause at the end; so does an
    // empty system text.
    case PortOpenFailure::Cause::None:
        break;
    case PortOpenFailure::Cause::NoName:
        why = QStringLiteral("no port named");
        break;
    case PortOpenFailure::Cause::NotFound:
        why = QStringLiteral("no such device: check the name and that the reader is connected "
                             "('vantrel-cli ports' lists the ports found)");
        break;
    case PortOpenFailure::Cause::AccessDenied:
        why = failure.deviceGroup.isEmpty()
                  ? QStringLiteral("permission denied")
                  : QStringLiteral("permission denied (the device belongs to group %1)")
                        .arg(failure.deviceGroup);
        break;
    case PortOpenFailure::Cause::InUse:
        why = QStringLiteral("another program holds it");
        break;
    case PortOpenFailure::Cause::Other:
        why = failure.systemText;
        break;
    case PortOpenFailure::Cause::BadNetworkName:
        why = QStringLiteral("a network port is named tcp://HOST:PORT or rfc2217://HOST:PORT");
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
        // Both values go in with one call, so that a percent sign in the device name is not taken
        // for a place marker.
        why = QStringLiteral("%1: in use by another client of the device server (it said \"%2\")")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerRefused:
        why = QStringLiteral("%1: the device server said \"%2\" and closed the connection")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerClosed:
        why = QStringLiteral("%1: the device server closed the connection without a word")
                  .arg(failure.device);
        break;
    case PortOpenFailure::Cause::TelnetOnRawPort:
        // The marker stands twice and one arg call fills both, so the advice repeats the device as
        // the user has to type it.
        why = QStringLiteral("%1: a telnet (RFC 2217) port, not raw TCP: name it rfc2217://%1")
                  .arg(failure.device);
        break;
    case PortOpenFailure::Cause::TooManyOpenFiles:
        why = QStringLiteral("too many open files (limit %1)").arg(failure.openFilesLimit);
        break;
    case PortOpenFailure::Cause::NotRfc2217Server:
        why = QStringLiteral("%1: the server does not speak RFC 2217 (name it tcp://)")
                  .arg(failure.device);
        break;
    case PortOpenFailure::Cause::NameLookupTimeout:
        why = QStringLiteral("%1: the name lookup did not finish within 3 s").arg(failure.device);
        break;
    }
    return why.isEmpty() ? QStringLiteral("cannot open the port")
                         : QStringLiteral("cannot open the port: ") + why;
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
        // A string_view need not end in a null, so the length of the name is passed along.
        return key + QStringLiteral(
                         ": the reader's %1 holds a control character (%2) that no command may "
                         "carry; nothing was sent: give this setting a new value")
                         .arg(QString::fromStdString(SettingName(problem->key)),
                              QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    // A problem of any other kind is worded as a value that is too long.
    return key + QStringLiteral(": %1 is %2 bytes long; the reader takes at most %3")
                     .arg(QString::fromStdString(SettingName(problem->key)))
                     .arg(problem->bytes)
                     .arg(kMaxConfigValueBytes);
}

} // namespace vantrel::cli
