// vantrel-cli preview: the text the reader would send for a card with the given test
// bytes, followed by its no-card text - what the window's result box shows.
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "core/format_table.h"
#include "core/preview.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::cli {

namespace {

// Turns option text from Qt's UTF-16 into code-page bytes, the form PreviewText takes; the format,
// the argument list and a given no-card text all pass through here.
std::string ansi(const QString& text)
{
    return toAnsi(text.toStdU16String());
}

// The test-data field's text from exactly eight pairs of hexadecimal digits, with or
// without blanks between the pairs ("11 22 33 44 55 66 77 88", "1122334455667788").
// Anything else is refused: a lone digit would shift every byte after it.
std::optional<std::string> testDataText(const QString& given)
{
    QStringList pairs;
    qsizetype i = 0;
    while (i < given.size()) {
        // Blanks are skipped once a pair has been taken, so a leading blank reaches the pair test
        // and is refused. A trailing blank is refused too: after skipping it, i stands at the end
        // and the pair taken there is empty.
        if (!pairs.isEmpty())
            while (i < given.size() && given[i] == QLatin1Char(' '))
                ++i;
        const QString pair = given.mid(i, 2);
        const bool hex = pair.size() == 2 && std::all_of(pair.begin(), pair.end(), [](QChar c) {
                             return c.isDigit() || (c.toLower() >= QLatin1Char('a') &&
                                                    c.toLower() <= QLatin1Char('f'));
                         });
        // QChar::isDigit also accepts digits of other scripts, so both characters must be ASCII as
        // well. The hex test comes first because front() and back() need a pair that is not empty.
        if (!hex || pair.front().unicode() > 0x7F || pair.back().unicode() > 0x7F)
            return std::nullopt;
        pairs << pair;
        i += 2;
    }
    // The loop takes any number of good pairs: "1122" gives two and is refused here, as is an
    // empty value, which gives none.
    if (pairs.size() != 8)
        return std::nullopt;
    // Both spellings leave in one form with single blanks, so 1122334455667788 becomes "11 22 33
    // 44 55 66 77 88".
    return pairs.join(QLatin1Char(' ')).toStdString();
}

} // namespace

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
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Eight test bytes, pairs of hexadecimal digits with or without "
                       "blanks between them (default: 11 22 33 44 55 66 77 88)."),
        QStringLiteral("HEX"));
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
    if (!p.isSet(format))
        return sub.usageError(QStringLiteral("--format is needed"));
    if (!p.isSet(args))
        return sub.usageError(QStringLiteral("--args is needed"));
    // The default steps in when --data is absent; a --data given with an empty value counts as set
    // and is refused.
    const auto testData =
        testDataText(p.isSet(data) ? p.value(data) : QString::fromLatin1(kDefaultTestData.data()));
    if (!testData)
        return sub.usageError(
            QStringLiteral("--data %1: give eight bytes as pairs of hexadecimal digits, "
                           "such as 11 22 33 44 55 66 77 88 or 1122334455667788")
                .arg(p.value(data)));
    const std::string noCardText =
        p.isSet(noCard) ? ansi(p.value(noCard)) : std::string(kDefaultNoCard);

    const PreviewResult shown =
        PreviewText(*testData, ansi(p.value(format)), ansi(p.value(args)), noCardText);
    // A fault found in the format or the argument list is not a usage error: the command line
    // itself was sound, so the exit code is the one other commands return for a failed port,
    // though no port is opened here.
    if (!shown.ok()) {
        printLine(stderr,
                  QStringLiteral("vantrel-cli preview: ") + QString::fromStdString(shown.error));
        return kExitPortFailed;
    }
    // The code-page bytes are decoded and written as UTF-8; no line end is added here, so those in
    // the output come from the texts.
    printBytes(QString::fromStdU16String(fromAnsi(shown.text)).toUtf8());
    return exitAfterOutput(kExitSuccess);
}

} // namespace vantrel::cli
