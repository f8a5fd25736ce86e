// vantrel-cli preview: the text the reader would send for a card with the given test
// bytes, followed by its no-card text - what the window's result box shows.
#include "core/preview.h"
#include "cli/commands/commands.h"
#include "cli/options/subcommand_parser.h"
#include "cli/options/test_data.h"
#include "cli/output/lines.h"
#include "core/codepage.h"
#include "core/format_table.h"

#include <cstdio>

namespace vantrel::cli {

namespace {

// Command-line text becomes code page bytes here, the form PreviewText works on; fromAnsi turns
// the result back before it is printed.
std::string ansi(const QString& text)
{
    return toAnsi(text.toStdU16String());
}

} // namespace

// Checks the options, turns each text into code page bytes, lets PreviewText do the formatting and
// prints either its text or its error, never both.
int runPreview(const QStringList& arguments)
{
    SubcommandParser sub(QStringLiteral("preview"),
                         QStringLiteral("Prints the text the reader would send for a card with the "
                                        "test bytes, followed by the no-card text, exactly as the "
                                        "window's preview shows it. A fault of the format or the "
                                        "argument list goes to stderr. Takes no port: nothing is "
                                        "sent to a reader."),
                         kPreviewExitCodesHelp);
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Format string, escapes as typed (\\r\\n)."),
                                    QStringLiteral("F"));
    const QCommandLineOption args(QStringLiteral("args"),
                                  QStringLiteral("Argument list, such as \"b0 b1 w23 i4567\"."),
                                  QStringLiteral("A"));
    const QCommandLineOption data = testDataOption();
    const QCommandLineOption noCard(
        QStringLiteral("no-card"),
        QStringLiteral("No-card text, escapes as typed (default: No Card\\r\\n)."),
        QStringLiteral("TEXT"));
    p.addOptions({format, args, data, noCard});
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (!p.positionalArguments().isEmpty())
        return sub.usageError(QStringLiteral("unexpected argument ") +
                              p.positionalArguments().front());
    // Tests whether the option was given, not what it holds: an empty format string passes here
    // and is left to PreviewText to judge.
    if (!p.isSet(format))
        return sub.usageError(QStringLiteral("--format is needed"));
    if (!p.isSet(args))
        return sub.usageError(QStringLiteral("--args is needed"));
    // Yields either the test bytes or a refusal as a QString. The refusal has to be returned
    // first, because the std::get further down would throw on it.
    const auto testData = testDataText(p, data);
    if (const auto* refusal = std::get_if<QString>(&testData))
        return sub.usageError(*refusal);
    // An explicitly empty --no-card means an empty text; the default applies only when the option
    // is absent.
    const std::string noCardText =
        p.isSet(noCard) ? ansi(p.value(noCard)) : std::string(kDefaultNoCard);

    // Escapes are still as typed at this point: \r arrives as a backslash and a letter, since
    // nothing before this call interprets them.
    const PreviewResult shown = PreviewText(std::get<std::string>(testData), ansi(p.value(format)),
                                            ansi(p.value(args)), noCardText);
    // On a fault stdout stays empty, so a script that captures it never mistakes an error for
    // preview text. The exit code is the port failure one although no port is involved.
    if (!shown.ok()) {
        printLine(stderr,
                  QStringLiteral("vantrel-cli preview: ") + QString::fromStdString(shown.error));
        return kExitPortFailed;
    }
    // Output is UTF-8 whatever the code page, and no line end is added here: the preview brings
    // its own.
    printBytes(QString::fromStdU16String(fromAnsi(shown.text)).toUtf8());
    return exitAfterOutput(kExitSuccess);
}

} // namespace vantrel::cli
