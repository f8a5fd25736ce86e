#include "cli/cli_common.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "link/serial_link.h"

namespace vantrel::cli {

void printLine(std::FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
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
        std::fputs(help.toUtf8().constData(), stdout);
        std::fflush(stdout);
        *exitCode = kExitSuccess;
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

std::optional<QString> portNamedTwice(const QStringList& ports)
{
    QSet<QString> seen;
    for (const QString& port : ports) {
        const QString name = SerialLink::portNameFromListText(port);
        // A symlink and its target are one port: a pseudo-terminal's stable path and
        // /dev/pts/N, or /dev/serial/by-id/... and /dev/ttyUSB0.
        const QFileInfo info(name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name);
        const QString identity = info.exists() ? info.canonicalFilePath() : name;
        if (seen.contains(identity))
            return port;
        seen.insert(identity);
    }
    return std::nullopt;
}

} // namespace vantrel::cli
