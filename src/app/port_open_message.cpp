#include "app/port_open_message.h"

#include <QCoreApplication>

namespace vantrel {

namespace {

QString credentialsLine(const QString& device, const TlsCredentialsFailure& failure)
{
    using Kind = TlsCredentialsFailure::Kind;
    switch (failure.kind) {
    case Kind::None:
        break;
    case Kind::MalformedPin:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: отпечаток «%2» не годится: нужны sha256: и 64 шестнадцатеричные "
                                           "цифры отпечатка сертификата.")
            .arg(device, failure.systemText);
    case Kind::CertificateWithoutKey:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: для клиентского сертификата %2 не указан закрытый ключ.")
            .arg(device, failure.file);
    case Kind::KeyWithoutCertificate:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: для закрытого ключа %2 не указан клиентский сертификат.")
            .arg(device, failure.file);
    case Kind::Unreadable:
        return QCoreApplication::translate("PortOpenMessage", "%1: файл %2 не читается (%3).")
            .arg(device, failure.file, failure.systemText);
    case Kind::NoCertificate:
        return QCoreApplication::translate("PortOpenMessage", "%1: в файле %2 нет сертификата PEM.")
            .arg(device, failure.file);
    case Kind::NoKey:
        return QCoreApplication::translate("PortOpenMessage", "%1: в файле %2 нет закрытого ключа PEM.")
            .arg(device, failure.file);
    case Kind::KeyReadableByOthers:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: закрытый ключ %2 могут читать другие (права %3), и он не "
                                           "используется, пока доступен не только владельцу: выполните chmod 600 %2.")
            .arg(device, failure.file, QStringLiteral("%1").arg(failure.mode, 4, 8, QLatin1Char('0')));
    case Kind::KeyHasPassphrase:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: закрытый ключ %2 защищён паролем, а пароль здесь не спрашивается: "
                                           "снимите пароль (openssl pkey -in %2 -out КОПИЯ.key) или возьмите копию "
                                           "ключа без пароля, сделанную для объекта, с правами 600.")
            .arg(device, failure.file);
    case Kind::KeyDoesNotMatchCertificate:
        return QCoreApplication::translate("PortOpenMessage", "%1: %2 — не закрытый ключ клиентского сертификата.")
            .arg(device, failure.file);
    case Kind::NoTlsSupport:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: у Qt в этой системе нет поддержки TLS (модуль OpenSSL из "
                                           "libqt6network6).")
            .arg(device);
    }
    return {};
}

// What went wrong in reaching a device server inside TLS, and what to do.
QString tlsFailureLine(const PortOpenFailure& failure)
{
    const CertificateFacts& c = failure.certificate;
    const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm 'UTC'");
    switch (failure.cause) {
    case PortOpenFailure::Cause::TlsCredentials:
        return credentialsLine(failure.device, failure.credentials);
    case PortOpenFailure::Cause::TlsNotSpoken:
        return QCoreApplication::translate(
                   "PortOpenMessage", "%1: порт не говорит на TLS (обычный порт): укажите его как tcp:// или rfc2217://.")
            .arg(failure.device);
    case PortOpenFailure::Cause::TlsOnPlainName:
        return QCoreApplication::translate("PortOpenMessage", "%1: порт говорит на TLS: укажите его как %2.")
            .arg(failure.device, failure.suggestedName);
    case PortOpenFailure::Cause::CertificateUntrusted:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: сертификат сервера не заверен доверенным (субъект «%2», издатель «%3», отпечаток SHA-256 "
                   "%4). Если владелец сервера подтверждает этот отпечаток, задайте у сервера в файле объекта ca "
                   "(сертификат УЦ или самого сервера) или pin = \"sha256:%4\".")
            .arg(failure.device, c.subject, c.issuer, c.sha256);
    case PortOpenFailure::Cause::CertificateNameMismatch:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: сертификат сервера выписан не на %2 (в нём: %3): назовите сервер так, как в сертификате, "
                   "или выпустите сертификат на %2.")
            .arg(failure.device, failure.host, c.names.join(QStringLiteral(", ")));
    case PortOpenFailure::Cause::CertificateExpired:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: срок действия сертификата сервера истёк %2: обновите сертификат на сервере (или проверьте "
                   "часы этого компьютера).")
            .arg(failure.device, c.notAfter.toUTC().toString(dateFormat));
    case PortOpenFailure::Cause::CertificateNotYetValid:
        return QCoreApplication::translate(
                   "PortOpenMessage", "%1: сертификат сервера действует только с %2: проверьте часы этого компьютера.")
            .arg(failure.device, c.notBefore.toUTC().toString(dateFormat));
    case PortOpenFailure::Cause::CertificatePinMismatch:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: сертификат сервера (SHA-256 %2) не тот, что закреплён (%3): это другой сервер или новый "
                   "сертификат; уточните у владельца сервера, прежде чем закреплять новый.")
            .arg(failure.device, c.sha256, failure.pin);
    case PortOpenFailure::Cause::ClientCertificateRequired:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: сервер требует клиентский сертификат, а он не задан: укажите cert и key у сервера в файле "
                   "объекта.")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClientCertificateRefused:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: сервер отверг клиентский сертификат: попросите разрешить его на сервере (у ser2net — папка "
                   "allowed_certs в authdir) или возьмите сертификат, выпущенный для этого объекта.")
            .arg(failure.device);
    case PortOpenFailure::Cause::TlsFailed:
        return QCoreApplication::translate("PortOpenMessage", "%1: сбой TLS: %2.").arg(failure.device, failure.systemText);
    default:
        return {};
    }
}

} // namespace

QString portOpenFailureLine(const PortOpenFailure& failure)
{
    switch (failure.cause) {
    case PortOpenFailure::Cause::None:
    case PortOpenFailure::Cause::NoName:
        return {};
    case PortOpenFailure::Cause::NotFound:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "Такого порта нет в системе (%1): проверьте имя порта и подключение считывателя.")
            .arg(failure.systemText);
    case PortOpenFailure::Cause::AccessDenied:
        if (failure.deviceGroup.isEmpty())
            return QCoreApplication::translate("PortOpenMessage", "Нет прав на порт (%1).").arg(failure.systemText);
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "Нет прав на порт (%1): он доступен группе %2. Добавьте себя в группу "
                   "командой sudo usermod -aG %2 $USER и войдите в систему заново.")
            .arg(failure.systemText, failure.deviceGroup);
    case PortOpenFailure::Cause::InUse:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Порт занят другой программой (%1): закройте её и повторите.")
            .arg(failure.systemText);
    case PortOpenFailure::Cause::Other:
        break;
    case PortOpenFailure::Cause::BadNetworkName:
        return QCoreApplication::translate(
            "PortOpenMessage", "Сетевой порт задаётся в виде tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ.");
    case PortOpenFailure::Cause::HostNotFound:
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: узел не найден (%2): проверьте имя сервера портов.")
            .arg(failure.device, failure.systemText);
    case PortOpenFailure::Cause::ConnectionRefused:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: в соединении отказано (%2): проверьте номер порта и настройку сервера портов.")
            .arg(failure.device, failure.systemText);
    case PortOpenFailure::Cause::ConnectTimeout:
        return QCoreApplication::translate(
                   "PortOpenMessage", "%1: нет ответа за 3 с: проверьте адрес, сеть и питание сервера портов.")
            .arg(failure.device);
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
        return QCoreApplication::translate("PortOpenMessage",
                                           "%1: сервер портов закрыл соединение без ответа.")
            .arg(failure.device);
    case PortOpenFailure::Cause::TooManyOpenFiles:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Слишком много открытых файлов (предел %1): закройте другие программы "
                                           "или поднимите предел (ulimit -n).")
            .arg(failure.openFilesLimit);
    case PortOpenFailure::Cause::TelnetOnRawPort:
        if (failure.tls)
            return QCoreApplication::translate("PortOpenMessage",
                                               "%1: это порт telnet (RFC 2217) внутри TLS: укажите его как %2.")
                .arg(failure.device, failure.suggestedName);
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: это порт telnet (RFC 2217), а не простой TCP: укажите его как rfc2217://%1.")
            .arg(failure.device);
    case PortOpenFailure::Cause::NotRfc2217Server:
        if (failure.tls)
            return QCoreApplication::translate(
                       "PortOpenMessage",
                       "%1: сервер портов не поддерживает RFC 2217 внутри TLS: укажите порт как %2.")
                .arg(failure.device, failure.suggestedName);
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: сервер портов не поддерживает RFC 2217: укажите порт как tcp://%1.")
            .arg(failure.device);
    case PortOpenFailure::Cause::NameLookupTimeout:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "%1: имя узла не удалось найти за 3 с: проверьте имя сервера портов и настройку DNS.")
            .arg(failure.device);
    default:
        return tlsFailureLine(failure);
    }
    return QCoreApplication::translate("PortOpenMessage", "Причина: %1.").arg(failure.systemText);
}

QString networkNameProblemLine(const NetworkNameProblem& problem)
{
    using Kind = NetworkNameProblem::Kind;
    const QString text = QString::fromStdString(problem.text);
    switch (problem.kind) {
    case Kind::UnknownScheme:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Такого вида порта нет (%1): сетевой порт задаётся в виде "
                                           "tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ, внутри TLS — "
                                           "tls://УЗЕЛ:ПОРТ или rfc2217+tls://УЗЕЛ:ПОРТ.")
            .arg(text);
    case Kind::NoHost:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Перед номером порта не указан узел: tcp://УЗЕЛ:ПОРТ.");
    case Kind::BadHost:
        return QCoreApplication::translate("PortOpenMessage", "«%1» — не имя узла и не адрес IPv4.").arg(text);
    case Kind::BadIpv6:
        return QCoreApplication::translate("PortOpenMessage", "[%1] — не адрес IPv6.").arg(text);
    case Kind::UnclosedBracket:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Адрес IPv6 не закрыт скобкой «]»: tcp://[АДРЕС]:ПОРТ.");
    case Kind::Ipv6NeedsBrackets:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Адрес IPv6 пишется в квадратных скобках: tcp://[::1]:ПОРТ.");
    case Kind::NoPort:
        return QCoreApplication::translate("PortOpenMessage", "Не указан номер порта: tcp://УЗЕЛ:ПОРТ.");
    case Kind::PortNotNumber:
        return QCoreApplication::translate("PortOpenMessage", "Порт «%1» — не число.").arg(text);
    case Kind::PortOutOfRange:
        return QCoreApplication::translate("PortOpenMessage", "Порт %1 вне диапазона %2-%3.")
            .arg(text)
            .arg(NetworkNameProblem::kFirstPort)
            .arg(NetworkNameProblem::kLastPort);
    case Kind::TextAfterPort:
        return QCoreApplication::translate("PortOpenMessage",
                                           "После номера порта лишнее «%1»: у сетевого порта нет пути.")
            .arg(text);
    }
    return {};
}

std::optional<NetworkNameProblem> malformedNetworkName(const QString& portName)
{
    const std::string name = portName.toStdString();
    if (!looksLikeNetworkPortName(name))
        return std::nullopt;
    NetworkNameCheck checked = checkNetworkPortName(name);
    if (auto* problem = std::get_if<NetworkNameProblem>(&checked))
        return std::move(*problem);
    return std::nullopt;
}

QString withPortOpenFailure(const QString& firstLine, const PortOpenFailure& failure)
{
    const QString line = portOpenFailureLine(failure);
    return line.isEmpty() ? firstLine : firstLine + QLatin1Char('\n') + line;
}

} // namespace vantrel
