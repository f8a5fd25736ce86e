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
    lostConnection_ = QObject::connect(&link_, &SerialLink::portLost,
                                       [this](const QString& reason) { lostReason_ = reason; });
}

ReaderSession::~ReaderSession()
{
    QObject::disconnect(lostConnection_);
}

bool ReaderSession::open()
{
    if (link_.openSelectedPort(port_))
        return true;
    failure_ = openFailureText(link_);
    return false;
}

QString ReaderSession::lostOr(const QString& otherwise) const
{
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
    failure_ = keyed(outcome.failedKey,
                     lostOr(QStringLiteral("no acknowledgement within ") +
                            milliseconds(outcome.failedTimeout)));
    return false;
}

QString openFailureText(const SerialLink& link)
{
    const PortOpenFailure& failure = link.openFailure();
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
