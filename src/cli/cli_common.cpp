#include "cli/cli_common.h"

#include "cli/tls_options.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vantrel::cli {

namespace {

QString g_stdoutFailure;

bool writeAll(std::FILE* stream, const QByteArray& bytes)
{
    errno = 0;
    const bool ok = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size())
                    && std::fflush(stream) == 0;
    if (!ok) {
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
    writeAll(stdout, {});
    if (g_stdoutFailure.isEmpty())
        return exitCode;
    static bool reported = false;
    if (!std::exchange(reported, true))
        printLine(stderr, QCoreApplication::applicationName() + QStringLiteral(": cannot write the output: ") +
                          g_stdoutFailure);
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

SubcommandParser::~SubcommandParser() = default;

void SubcommandParser::acceptTlsOptions()
{
    tlsOptions_ = std::make_unique<TlsOptions>();
    tlsOptions_->addTo(parser_);
}

bool SubcommandParser::parse(const QStringList& arguments, int* exitCode)
{
    if (!parser_.parse(arguments)) {
        *exitCode = usageError(parser_.errorText());
        return false;
    }
    // Qt's help option brings --help-all along: both only print the help.
    if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all"))) {
        // Qt's usage line names the program as it was started; the subcommand belongs in it.
        QString help = parser_.helpText();
        help.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Usage: ") + QCoreApplication::applicationName() + QLatin1Char(' ') + name_);
        help += QLatin1Char('\n') + QString::fromLatin1(exitCodesHelp_);
        printBytes(help.toUtf8());
        *exitCode = exitAfterOutput(kExitSuccess);
        return false;
    }
    if (tlsOptions_) {
        if (const auto problem = tlsOptions_->apply(parser_)) {
            *exitCode = usageError(*problem);
            return false;
        }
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

bool isNetworkPort(const QString& name)
{
    return name.contains(QStringLiteral("://"));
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

std::optional<QString> portNamedTwice(const QStringList& ports)
{
    QSet<QString> seen;
    for (const QString& port : ports) {
        // A symlink and its target are one port: a pseudo-terminal's stable path and
        // /dev/pts/N, or /dev/serial/by-id/... and /dev/ttyUSB0.
        QString identity = port;
        if (!isNetworkPort(port)) {
            const QFileInfo info(localPortPath(port));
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
        if (isNetworkPort(port))
            continue;
        // Opening a regular file as a port would "succeed" and then time out; it is far
        // more likely a file given without its option.
        const QFileInfo resolved(localPortPath(port));
        const QFileInfo here(port);
        if (resolved.isFile() || (!resolved.exists() && here.isFile())) {
            QString problem = port + QStringLiteral(" is a file, not a port");
            if (!fileHint.isEmpty())
                problem += QStringLiteral("; %1 %2?").arg(fileHint, port);
            return problem;
        }
    }
    return std::nullopt;
}

} // namespace vantrel::cli
