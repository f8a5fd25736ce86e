/*
 * Writes output lines, parses a subcommand's options and checks the port names given to it. Every
 * write goes through writeAll, which flushes at once and keeps the first stdout failure in
 * g_stdoutFailure; exitAfterOutput later turns that into a message and an exit code, so it belongs
 * after a command's last output. SubcommandParser needs its options added before parse(), and a
 * false result means the caller returns the exit code it was handed. The port checks sort names
 * into network and local ones with isNetworkPort, resolve local ones under /dev, and open no port.
 */
#include "cli/cli_common.h"

#include "core/port_address.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <utility>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace vantrel::cli {

namespace {

// Reason of the first failed write to stdout, empty as long as none has failed. Later failures
// leave it alone, so the cause reported at the end is the original one.
QString g_stdoutFailure;

bool writeAll(std::FILE* stream, const QByteArray& bytes)
{
    // Cleared so that an old error from some other call is not taken for the reason of this write.
    // If the write fails and still sets nothing, EIO stands in below.
    errno = 0;
    // The count only shows what the stream's buffer took; a full disc may surface first in
    // fflush(), so both must succeed. Empty bytes pass the count as 0 == 0 and leave just the
    // flush.
    const bool ok = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size())
                    && std::fflush(stream) == 0;
    if (!ok) {
        // Saved before any other library call can overwrite errno.
        const int error = errno;
        // What could not go out must not come back with the next line.
        std::clearerr(stream);
        if (stream == stdout && g_stdoutFailure.isEmpty())
            g_stdoutFailure = QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
    }
    return ok;
}

} // namespace

bool printLine(std::FILE* stream, const QString& line)
{
    return writeAll(stream, line.toUtf8() + '\n');
}

bool printBytes(const QByteArray& bytes)
{
    return writeAll(stdout, bytes);
}

int exitAfterOutput(int exitCode)
{
    // An empty write is a flush that records its failure like any other, so the test below also
    // covers output still in the buffer.
    writeAll(stdout, {});
    if (g_stdoutFailure.isEmpty())
        return exitCode;
    // A second call applies the same exit code rule but does not print the reason again.
    static bool reported = false;
    if (!std::exchange(reported, true))
        printLine(stderr, QCoreApplication::applicationName() + QStringLiteral(": cannot write the output: ") +
                          g_stdoutFailure);
    // Only success is changed: 0 becomes 1, while a 2 stays 2.
    return exitCode == kExitSuccess ? int(kExitPortFailed) : exitCode;
}

SubcommandParser::SubcommandParser(const QString& name, const QString& description,
                                   const char* exitCodesHelp)
    : name_(name), description_(description), exitCodesHelp_(exitCodesHelp)
{
    parser_.setApplicationDescription(description);
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addHelpOption();
}

bool SubcommandParser::parse(const QStringList& arguments, int* exitCode)
{
    // parse() hands the error back, where QCommandLineParser::process() would print it and end the
    // program itself.
    if (!parser_.parse(arguments)) {
        *exitCode = usageError(parser_.errorText());
        return false;
    }
    // Qt's help option brings --help-all along: both only print the help.
    if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all"))) {
        // Qt's usage line names the program as it was started; the subcommand belongs in it.
        QString help = parser_.helpText();
        // Anchored at the start, so only the program name is swapped: for monitor, "Usage:
        // ./vantrel-cli [options]" becomes "Usage: vantrel-cli monitor [options]".
        help.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Usage: ") + QCoreApplication::applicationName() + QLatin1Char(' ') + name_);
        help += QLatin1Char('\n') + QString::fromLatin1(exitCodesHelp_);
        printBytes(help.toUtf8());
        *exitCode = exitAfterOutput(kExitSuccess);
        return false;
    }
    return true;
}

int SubcommandParser::usageError(const QString& message) const
{
    const QString program = QCoreApplication::applicationName();
    printLine(stderr, program + QLatin1Char(' ') + name_ + QStringLiteral(": ") + message);
    printLine(stderr, QStringLiteral("Try '%1 %2 --help'.").arg(program, name_));
    return kExitUsage;
}

namespace {

// Goes by the form of the name alone. A name with an unknown scheme counts as a network port too,
// so that it is refused as UnknownScheme and not looked up as a file under /dev.
bool isNetworkPort(const QString& name)
{
    return looksLikeNetworkPortName(name.toStdString());
}

QString networkNameProblemText(const NetworkNameProblem& problem)
{
    using Kind = NetworkNameProblem::Kind;
    const QString text = QString::fromStdString(problem.text);
    // Without a default case, a compiler that checks enum switches can point out a kind added
    // without its text.
    switch (problem.kind) {
    case Kind::UnknownScheme:
        return QStringLiteral("%1 is no kind of port here: a network port is named tcp://HOST:PORT (raw TCP) "
                              "or rfc2217://HOST:PORT")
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

// The file a local port name stands for, as the serial port resolves it: a name that
// starts with "/", "./" or "../" is a path, any other (ttyUSB0, pts/5) lives in /dev.
QString localPortPath(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QStringLiteral("./")) ||
        name.startsWith(QStringLiteral("../")))
        return name;
    return QStringLiteral("/dev/") + name;
}

} // namespace

void raiseOpenFilesLimit()
{
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Refused (a hard limit the kernel will not grant, as on macOS): the soft one stays.
    ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

std::optional<QString> portNamedTwice(const QStringList& ports)
{
    QSet<QString> seen;
    for (const QString& port : ports) {
        // A symlink and its target are one port: a pseudo-terminal's stable path and
        // /dev/pts/N, or /dev/serial/by-id/... and /dev/ttyUSB0.
        QString identity = port;
        if (!isNetworkPort(port)) {
            const QFileInfo info(localPortPath(port));
            // canonicalFilePath() follows symlinks but is empty for a path that does not exist,
            // which would make two missing ports look like one. The absolute path keeps those
            // apart, and still makes ttyUSB0 and /dev/ttyUSB0 the same.
            identity = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        }
        if (seen.contains(identity))
            return port;
        seen.insert(identity);
    }
    return std::nullopt;
}

std::optional<QString> portArgumentProblem(const QStringList& ports, const QString& fileHint)
{
    for (const QString& port : ports) {
        if (port.isEmpty())
            return QStringLiteral("an empty port name");
        if (isNetworkPort(port)) {
            if (auto malformed = malformedNetworkPortName({port}))
                return malformed;
            continue;
        }
        // Opening a regular file as a port would "succeed" and then time out; it is far
        // more likely a file given without its option.
        const QFileInfo resolved(localPortPath(port));
        const QFileInfo here(port);
        // The second test catches a file in the working directory: for "site.json", /dev/site.json
        // does not exist but ./site.json is a file. When the name does exist under /dev, a file of
        // the same name here does not matter.
        if (resolved.isFile() || (!resolved.exists() && here.isFile())) {
            QString problem = port + QStringLiteral(" is a file, not a port");
            if (!fileHint.isEmpty())
                problem += QStringLiteral("; %1 %2?").arg(fileHint, port);
            return problem;
        }
    }
    return std::nullopt;
}

std::optional<QString> malformedNetworkPortName(const QStringList& ports)
{
    for (const QString& port : ports) {
        if (!isNetworkPort(port))
            continue;
        const NetworkNameCheck checked = checkNetworkPortName(port.toStdString());
        if (const auto* problem = std::get_if<NetworkNameProblem>(&checked))
            return port + QStringLiteral(": ") + networkNameProblemText(*problem);
    }
    return std::nullopt;
}

} // namespace vantrel::cli
