/*
 * Wraps Qt's command line parser with the help, usage errors and shared options of a subcommand.
 * The accept functions and the caller add options first; parse() then handles errors and help,
 * builds the passphrase source and applies the TLS options. When parse() returns false, the
 * message or help is already printed and the caller only has to exit with the code given.
 */
#include "cli/options/subcommand_parser.h"

#include "cli/options/key_passphrase_option.h"
#include "cli/options/tls_options.h"
#include "cli/output/lines.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace vantrel::cli {

SubcommandParser::SubcommandParser(const QString& name, const QString& description,
                                   const char* exitCodesHelp)
    : name_(name), description_(description), exitCodesHelp_(exitCodesHelp)
{
    parser_.setApplicationDescription(description);
    // Makes "-site" mean "--site" and not the short options s, i, t and e run together.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addHelpOption();
}

// Defined here because the header only forward-declares the option classes, and unique_ptr needs
// their complete types to delete them.
SubcommandParser::~SubcommandParser() = default;

void SubcommandParser::acceptTlsOptions()
{
    tlsOptions_ = std::make_unique<TlsOptions>();
    tlsOptions_->addTo(parser_);
    acceptKeyPassphraseFile();
}

void SubcommandParser::acceptKeyPassphraseFile()
{
    // acceptTlsOptions() calls this as well, so a command may call both in either order without
    // declaring the option twice.
    if (keyPassphraseOption_)
        return;
    keyPassphraseOption_ = std::make_unique<KeyPassphraseOption>();
    keyPassphraseOption_->addTo(parser_);
}

// `exitCode` is written only when false is returned. Parse errors come before help, so --help
// beside an unknown option gives the usage error.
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
        // Only the program's name at the start is replaced: "Usage: ./tool [options]" keeps its
        // "[options]".
        help.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Usage: ") + QCoreApplication::applicationName() +
                         QLatin1Char(' ') + name_);
        help += QLatin1Char('\n') + QString::fromLatin1(exitCodesHelp_);
        printBytes(help.toUtf8());
        *exitCode = exitAfterOutput(kExitSuccess);
        return false;
    }
    // Must come before the TLS options, whose apply() is handed the passphrase source made here.
    if (keyPassphraseOption_) {
        auto source = keyPassphraseOption_->source(parser_);
        if (const auto* problem = std::get_if<QString>(&source)) {
            *exitCode = usageError(*problem);
            return false;
        }
        keyPassphrases_ = std::get<std::unique_ptr<KeyPassphraseSource>>(std::move(source));
    }
    if (tlsOptions_) {
        if (const auto problem = tlsOptions_->apply(parser_, keyPassphrases_.get())) {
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

} // namespace vantrel::cli
