// vantrel-cli preview: the text the reader would send for a card with the given test
// bytes, followed by its no-card text - what the window's result box shows.
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "core/format_table.h"
#include "core/preview.h"

#include <cstdio>

namespace vantrel::cli {

namespace {

std::string ansi(const QString& text)
{
    return toAnsi(text.toStdU16String());
}

// The test-data field's text: eight groups of two hexadecimal characters with blanks
// between them, unfilled positions as blanks. Given with or without the blanks.
std::optional<std::string> testDataText(const QString& given)
{
    QString digits = given;
    digits.remove(QLatin1Char(' '));
    if (digits.size() > 16)
        return std::nullopt;
    for (const QChar c : digits)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    const QString padded = digits.leftJustified(16, QLatin1Char(' '));
    QStringList groups;
    for (int i = 0; i < 16; i += 2)
        groups << padded.mid(i, 2);
    return groups.join(QLatin1Char(' ')).toStdString();
}

} // namespace

int runPreview(const QStringList& arguments)
{
    SubcommandParser sub(QStringLiteral("preview"),
                         QStringLiteral("Prints the text the reader would send for a card with the "
                                        "test bytes, followed by the no-card text, exactly as the "
                                        "window's preview shows it."));
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Format string, escapes as typed (\\r\\n)."),
                                    QStringLiteral("F"));
    const QCommandLineOption args(QStringLiteral("args"),
                                  QStringLiteral("Argument list, such as \"b0 b1 w23 i4567\"."),
                                  QStringLiteral("A"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Eight test bytes in hexadecimal (default: 11 22 33 44 55 66 77 88)."),
                                  QStringLiteral("HEX"));
    const QCommandLineOption noCard(QStringLiteral("no-card"),
                                    QStringLiteral("No-card text, escapes as typed (default: No Card\\r\\n)."),
                                    QStringLiteral("TEXT"));
    p.addOptions({format, args, data, noCard});
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (!p.positionalArguments().isEmpty())
        return sub.usageError(QStringLiteral("unexpected argument ") + p.positionalArguments().front());
    if (!p.isSet(format))
        return sub.usageError(QStringLiteral("--format is needed"));
    if (!p.isSet(args))
        return sub.usageError(QStringLiteral("--args is needed"));
    const auto testData = testDataText(p.isSet(data) ? p.value(data) : QString::fromLatin1(kDefaultTestData.data()));
    if (!testData)
        return sub.usageError(QStringLiteral("--data %1: give up to eight bytes in hexadecimal, "
                                             "such as 11 22 33 44 55 66 77 88")
                                  .arg(p.value(data)));
    const std::string noCardText =
        p.isSet(noCard) ? ansi(p.value(noCard)) : std::string(kDefaultNoCard);

    const std::string shown = EvaluatePreview(*testData, ansi(p.value(format)), ansi(p.value(args)), noCardText);
    const QByteArray out = QString::fromStdU16String(fromAnsi(shown)).toUtf8();
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);
    return kExitSuccess;
}

} // namespace vantrel::cli
