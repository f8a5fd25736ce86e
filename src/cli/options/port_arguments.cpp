#include "cli/options/port_arguments.h"

#include "core/port_address.h"
#include "link/port_path.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSet>

namespace vantrel::cli {

void addPortArguments(QCommandLineParser& parser, PortCount count)
{
    const QString kinds = QStringLiteral("serial port, or tcp://HOST:PORT or rfc2217://HOST:PORT "
                                         "(tls://HOST:PORT and rfc2217+tls://HOST:PORT inside TLS) "
                                         "for one behind a device server");
    const QString name = QStringLiteral("PORT");
    const QString several = QStringLiteral("PORT [PORT ...]");
    switch (count) {
    case PortCount::One:
        parser.addPositionalArgument(name, QStringLiteral("The reader's ") + kinds + u'.');
        break;
    case PortCount::Several:
        parser.addPositionalArgument(name,
                                     QStringLiteral("The reader's ") + kinds +
                                         QStringLiteral("; several may be named."),
                                     several);
        break;
    case PortCount::AsManyAsNeeded:
        parser.addPositionalArgument(
            name, QStringLiteral("A reader's ") + kinds + QStringLiteral("; as many as needed."),
            several);
        break;
    }
}

namespace {

QString networkNameProblemText(const NetworkNameProblem& problem)
{
    using Kind = NetworkNameProblem::Kind;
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
        return QStringLiteral("\"%1\" is not a host name or an IPv4 address").arg(text);
    case Kind::BadIpv6:
        return QStringLiteral("[%1] is not an IPv6 address").arg(text);
    case Kind::UnclosedBracket:
        return QStringLiteral("the IPv6 address has no closing ] (name it tcp://[ADDRESS]:PORT)");
    case Kind::Ipv6NeedsBrackets:
        return QStringLiteral("an IPv6 address goes in brackets, as tcp://[::1]:PORT");
    case Kind::NoPort:
        return QStringLiteral("no port number (name it tcp://HOST:PORT)");
    case Kind::PortNotNumber:
        return QStringLiteral("port \"%1\" is not a number").arg(text);
    case Kind::PortOutOfRange:
        return QStringLiteral("port %1 is out of range %2-%3")
            .arg(text)
            .arg(NetworkNameProblem::kFirstPort)
            .arg(NetworkNameProblem::kLastPort);
    case Kind::TextAfterPort:
        return QStringLiteral("\"%1\" after the port: a network port has no path").arg(text);
    }
    return {};
}

std::optional<QString> nameProblem(const QString& port, const QString& fileHint)
{
    if (port.isEmpty())
        return QStringLiteral("an empty port name");
    // A malformed network name is refused before any port is opened, naming what is wrong.
    if (isNetworkPort(port)) {
        const NetworkNameCheck checked = checkNetworkPortName(port.toStdString());
        if (const auto* problem = std::get_if<NetworkNameProblem>(&checked))
            return port + QStringLiteral(": ") + networkNameProblemText(*problem);
        return std::nullopt;
    }
    // Opening a regular file as a port would "succeed" and then time out; it is far
    // more likely a file given without its option.
    // A bare name is looked for in /dev; "afile" of the working folder is the same mistake.
    const QFileInfo device(localDevicePath(port));
    if (device.isFile() || (!device.exists() && QFileInfo(port).isFile())) {
        QString problem = port + QStringLiteral(" is a file, not a port");
        if (!fileHint.isEmpty())
            problem += QStringLiteral("; %1 %2?").arg(fileHint, port);
        return problem;
    }
    return std::nullopt;
}

// One port, whatever it is called: a symlink and its target are one port (a
// pseudo-terminal's stable path and /dev/pts/N, /dev/serial/by-id/... and /dev/ttyUSB0).
QString portIdentity(const QString& port)
{
    if (isNetworkPort(port))
        return port;
    const QFileInfo info(localDevicePath(port));
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

} // namespace

std::optional<QString> portArgumentsProblem(const QStringList& ports, const QString& fileHint)
{
    if (ports.isEmpty())
        return QStringLiteral("no port named");
    for (const QString& port : ports)
        if (auto problem = nameProblem(port, fileHint))
            return problem;
    QSet<QString> seen;
    for (const QString& port : ports) {
        const QString identity = portIdentity(port);
        if (seen.contains(identity))
            return port + QStringLiteral(": port named twice");
        seen.insert(identity);
    }
    return std::nullopt;
}

} // namespace vantrel::cli
