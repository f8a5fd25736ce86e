#include "cli/options/port_arguments.h"

#include "core/port_address.h"
#include "link/port_path.h"
#include "texts/port_texts.h"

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

std::optional<QString> nameProblem(const QString& port, const QString& fileHint)
{
    if (port.isEmpty())
        return QStringLiteral("an empty port name");
    // A malformed network name is refused before any port is opened, naming what is wrong.
    if (isNetworkPort(port)) {
        const NetworkNameCheck checked = checkNetworkPortName(port.toStdString());
        if (const auto* problem = std::get_if<NetworkNameProblem>(&checked))
            return port + QStringLiteral(": ") + texts::networkNameProblem(*problem);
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
