#include "cli/run/reader_session.h"

#include "core/config_commands.h"
#include "link/config_sequences.h"
#include "link/port_open_failure.h"
#include "link/serial_link.h"
#include "texts/port_texts.h"
#include "texts/settings_texts.h"

namespace vantrel::cli {

ReaderSession::ReaderSession(SerialLink& link, const QString& port) : link_(link), port_(port)
{
    lostConnection_ = QObject::connect(&link_, &SerialLink::portLost,
                                       [this](const LineLoss& loss) { lost_ = loss; });
}

ReaderSession::~ReaderSession()
{
    // The lambda captures this and the link is not owned here, so a link that outlives the session
    // must not call it any more.
    QObject::disconnect(lostConnection_);
}

bool ReaderSession::open()
{
    if (link_.openNamedPort(port_))
        return true;
    failure_ = texts::openFailure(link_.openFailure());
    return false;
}

QString ReaderSession::whyGone() const
{
    // A telnet server found behind a raw port after the open: refused as at the open.
    if (!link_.isOpen() && link_.openFailure().cause == PortOpenFailure::Cause::TelnetOnRawPort)
        return texts::openFailure(link_.openFailure());
    return texts::portWentAway(lost_);
}

bool ReaderSession::portLost() const
{
    return lost_.has_value() || !link_.isOpen();
}

std::optional<ReaderSettings> ReaderSession::read()
{
    const ReadOutcome outcome = ReadConfiguration(link_);
    if (!outcome.ok) {
        failure_ = portLost() ? QString::fromStdString(ReadAllCommand().key) +
                                    QStringLiteral(": ") + whyGone()
                              : texts::readNotAnswered();
        return std::nullopt;
    }
    return SettingsFromReply(outcome.reply);
}

bool ReaderSession::write(const ReaderSettings& settings)
{
    return writeKeys(settings, nullptr);
}

bool ReaderSession::write(const ReaderSettings& settings, const std::vector<std::string>& keys)
{
    return writeKeys(settings, &keys);
}

bool ReaderSession::writeKeys(const ReaderSettings& settings, const std::vector<std::string>* keys)
{
    if (const auto problem = FindWriteProblem(settings)) {
        failure_ = texts::writeProblem(*problem);
        return false;
    }
    const WriteOutcome outcome =
        keys ? WriteSettings(link_, settings, *keys) : WriteConfiguration(link_, settings);
    if (outcome.result == WriteOutcome::Result::Written)
        return true;
    failedKey_ = QString::fromStdString(outcome.failedKey);
    failure_ = portLost() ? failedKey_ + QStringLiteral(": ") + whyGone()
                          : texts::notAcknowledged(outcome.failedKey, outcome.failedTimeout);
    return false;
}

} // namespace vantrel::cli
