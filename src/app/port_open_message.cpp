/*
 * Builds the Russian text shown when a port did not open or when its network name is malformed.
 * The two uses are separate. A PortOpenFailure is worded by its cause in portOpenFailureLine,
 * which hands the TLS causes to app::tlsOpenFailureLine, and withPortOpenFailure puts the result
 * under the caller's first line. A typed name goes through malformedNetworkName, and the problem
 * it returns is worded by networkNameProblemLine. The functions keep no state between calls and
 * open no port.
 */
#include "app/port_open_message.h"

#include "app/window_messages.h"
#include "link/network_port.h"

#include <QCoreApplication>

namespace vantrel {

// Chooses the text by failure.cause and, for some causes, also by remedy, deviceGroup,
// suggestedName or tls, then fills the markers from the failure's fields. The Russian source
// strings are also the lookup keys within the PortOpenMessage context, so rewording one detaches
// any translation made for it.
QString portOpenFailureLine(const PortOpenFailure& failure)
{
    switch (failure.cause) {
    // These causes give an empty string, which withPortOpenFailure takes to mean that no second
    // line is wanted.
    case PortOpenFailure::Cause::None:
    case PortOpenFailure::Cause::NoName:
    case PortOpenFailure::Cause::Stopped:
        return {};
    case PortOpenFailure::Cause::NotFound:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Такого порта нет в системе (%1): проверьте имя порта и "
                                           "подключение считывателя.")
            .arg(failure.systemText);
    case PortOpenFailure::Cause::AccessDenied:
        // Tested before the group, so a failure with this remedy gets the advice about the owner
        // even if deviceGroup is filled in as well.
        if (failure.remedy == PortOpenFailure::Remedy::OwnerOrUdevRule)
            return QCoreApplication::translate("PortOpenMessage",
                                               "Нет прав на порт (%1): он доступен только своему "
                                               "владельцу %2. Откройте его от имени "
                                               "владельца или дайте доступ к нему правилом udev.")
                .arg(failure.systemText, failure.deviceOwner);
        // Without a group name the usermod command below would have a gap in it, so only the
        // system's text is shown.
        if (failure.deviceGroup.isEmpty())
            return QCoreApplication::translate("PortOpenMessage", "Нет прав на порт (%1).")
                .arg(failure.systemText);
        // The marker %2 stands twice and both places get the group: "dialout" yields "sudo usermod
        // -aG dialout $USER". Passing both values in one arg call replaces them in a single pass,
        // so a "%2" that happened to be inside systemText would stay as it is.
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "Нет прав на порт (%1): он доступен группе %2. Добавьте себя в группу "
                   "командой sudo usermod -aG %2 $USER и войдите в систему заново.")
            .arg(failure.systemText, failure.deviceGroup);
    case PortOpenFailure::Cause::InUse:
        return QCoreApplication::translate(
                   "PortOpenMessage", "Порт занят другой программой (%1): закройте её и повторите.")
            .arg(failure.systemText);
    // Leaves the switch for the general line at the end, which gives the system's text without
    // advice.
    case PortOpenFailure::Cause::Other:
        break;
    case PortOpenFailure::Cause::BadNetworkName:
        return QCoreApplication::translate(
            "PortOpenMessage",
            "Сетевой порт задаётся в виде tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ.");
    case PortOpenFailure::Cause::HostNotFound:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: узел не найден (%2): проверьте имя сервера портов.")
            .arg(failure.device, failure.systemText);
    case PortOpenFailure::Cause::ConnectionRefused:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: в соединении отказано (%2): проверьте номер порта "
                                           "и настройку сервера портов.")
            .arg(failure.device, failure.systemText);
    // The seconds shown come from an integer division of the timeout's count by 1000, so a
    // fraction is dropped: 2500 would be shown as 2. The name lookup case below uses the same
    // constant and the same division.
    case PortOpenFailure::Cause::ConnectTimeout:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: нет ответа за %2 с: проверьте адрес, сеть и питание сервера портов.")
            .arg(failure.device, QString::number(kConnectTimeout.count() / 1000));
    case PortOpenFailure::Cause::InUseByOtherClient:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: порт занят другим клиентом сервера портов (сервер ответил «%2»): "
                   "закройте другое подключение и повторите.")
            .arg(failure.device, failure.serverText);
    case PortOpenFailure::Cause::ServerRefused:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: сервер портов ответил «%2» и закрыл соединение.")
            .arg(failure.device, failure.serverText);
    case PortOpenFailure::Cause::ServerClosed:
        // The hint about TLS appears only if the failure carries a name to suggest; otherwise the
        // line just reports the silent close.
        if (!failure.suggestedName.isEmpty())
            return QCoreApplication::translate(
                       "PortOpenMessage",
                       "%1: сервер портов закрыл соединение без ответа; порт TLS указывают как %2.")
                .arg(failure.device, failure.suggestedName);
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: сервер портов закрыл соединение без ответа.")
            .arg(failure.device);
    case PortOpenFailure::Cause::TooManyOpenFiles:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "Слишком много открытых файлов (предел %1): закройте другие программы "
                   "или поднимите предел (ulimit -n).")
            .arg(failure.openFilesLimit);
    case PortOpenFailure::Cause::TelnetOnRawPort:
        // Inside TLS the corrected name arrives ready in suggestedName and is shown as it is.
        if (failure.tls)
            return QCoreApplication::translate(
                       "PortOpenMessage",
                       "%1: это порт telnet (RFC 2217) внутри TLS: укажите его как %2.")
                .arg(failure.device, failure.suggestedName);
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: это порт telnet (RFC 2217), а не простой TCP: "
                                           "укажите его как rfc2217://%1.")
            .arg(failure.device);
    case PortOpenFailure::Cause::NotRfc2217Server:
        if (failure.tls)
            return QCoreApplication::translate("PortOpenMessage",
                                               "%1: сервер портов не поддерживает RFC 2217 внутри "
                                               "TLS: укажите порт как %2.")
                .arg(failure.device, failure.suggestedName);
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: сервер портов не поддерживает RFC 2217: укажите порт как tcp://%1.")
            .arg(failure.device);
    case PortOpenFailure::Cause::NameLookupTimeout:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: имя узла не удалось найти за %2 с: проверьте имя "
                                           "сервера портов и настройку DNS.")
            .arg(failure.device, QString::number(kConnectTimeout.count() / 1000));
    // The TLS causes are listed one by one and there is no default branch, so a cause added to the
    // enum but not to this switch ends at the general line below instead of being worded as a TLS
    // failure.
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
        return app::tlsOpenFailureLine(failure);
    }
    // Reached by Cause::Other and by a cause that no case names, so the result still carries the
    // system's text.
    return QCoreApplication::translate("PortOpenMessage", "Причина: %1.").arg(failure.systemText);
}

QString networkNameProblemLine(const NetworkNameProblem& problem)
{
    using Kind = NetworkNameProblem::Kind;
    // fromStdString reads the bytes as UTF-8, matching the toStdString call in
    // malformedNetworkName, so Cyrillic typed by the user is quoted back intact.
    const QString text = QString::fromStdString(problem.text);
    switch (problem.kind) {
    case Kind::UnknownScheme:
        return QCoreApplication::translate(
                   "PortOpenMessage", "Такого вида порта нет (%1): сетевой порт задаётся в виде "
                                      "tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ, внутри TLS — "
                                      "tls://УЗЕЛ:ПОРТ или rfc2217+tls://УЗЕЛ:ПОРТ.")
            .arg(text);
    case Kind::NoHost:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Перед номером порта не указан узел: tcp://УЗЕЛ:ПОРТ.");
    case Kind::BadHost:
        return QCoreApplication::translate("PortOpenMessage", "«%1» — не имя узла и не адрес IPv4.")
            .arg(text);
    case Kind::BadIpv6:
        return QCoreApplication::translate("PortOpenMessage", "[%1] — не адрес IPv6.").arg(text);
    case Kind::UnclosedBracket:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Адрес IPv6 не закрыт скобкой «]»: tcp://[АДРЕС]:ПОРТ.");
    case Kind::Ipv6NeedsBrackets:
        return QCoreApplication::translate(
            "PortOpenMessage", "Адрес IPv6 пишется в квадратных скобках: tcp://[::1]:ПОРТ.");
    case Kind::NoPort:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Не указан номер порта: tcp://УЗЕЛ:ПОРТ.");
    case Kind::PortNotNumber:
        return QCoreApplication::translate("PortOpenMessage", "Порт «%1» — не число.").arg(text);
    case Kind::PortOutOfRange:
        // In a chain, each arg call fills the lowest-numbered marker still left, so the order must
        // stay text, first port, last port to match %1, %2 and %3.
        return QCoreApplication::translate("PortOpenMessage", "Порт %1 вне диапазона %2-%3.")
            .arg(text)
            .arg(NetworkNameProblem::kFirstPort)
            .arg(NetworkNameProblem::kLastPort);
    case Kind::TextAfterPort:
        return QCoreApplication::translate(
                   "PortOpenMessage", "После номера порта лишнее «%1»: у сетевого порта нет пути.")
            .arg(text);
    }
    // Every case above returns, so only a kind that has no case gets here, and it yields an empty
    // line.
    return {};
}

std::optional<NetworkNameProblem> malformedNetworkName(const QString& portName)
{
    const std::string name = portName.toStdString();
    // This test comes first so that a name not written as a network port, such as a serial one, is
    // never reported as a malformed network name.
    if (!looksLikeNetworkPortName(name))
        return std::nullopt;
    NetworkNameCheck checked = checkNetworkPortName(name);
    // The check returns a variant, and only its problem alternative matters here. The problem is
    // moved out of the local variant, so the caller owns its text; a well-formed name falls
    // through to the empty result.
    if (auto* problem = std::get_if<NetworkNameProblem>(&checked))
        return std::move(*problem);
    return std::nullopt;
}

QString withPortOpenFailure(const QString& firstLine, const PortOpenFailure& failure)
{
    const QString line = portOpenFailureLine(failure);
    // An empty line adds no newline either, so firstLine comes back unchanged.
    return line.isEmpty() ? firstLine : firstLine + QLatin1Char('\n') + line;
}

} // namespace vantrel
