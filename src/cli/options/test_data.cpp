/*
 * Defines the --data option and turns what was typed into the text StrictTestDataText makes of it,
 * or into a usage error quoting the input.
 */
#include "cli/options/test_data.h"

#include "core/format_table.h"
#include "core/test_bytes.h"

namespace vantrel::cli {

QCommandLineOption testDataOption()
{
    return {QStringLiteral("data"),
            QStringLiteral(
                "Eight test bytes, pairs of hexadecimal digits with or without blanks between them "
                "(default: 11 22 33 44 55 66 77 88)."),
            QStringLiteral("HEX")};
}

std::variant<std::string, QString> testDataText(const QCommandLineParser& parser,
                                                const QCommandLineOption& option)
{
    // isSet tells an absent option from an empty one: --data "" goes on to the strict check and
    // does not get the default.
    if (!parser.isSet(option))
        return std::string(kDefaultTestData);
    const QString given = parser.value(option);
    if (auto text = StrictTestDataText(given.toStdString()))
        return std::move(*text);
    return QStringLiteral("--data %1: give eight bytes as pairs of hexadecimal digits, "
                          "such as 11 22 33 44 55 66 77 88 or 1122334455667788")
        .arg(given);
}

} // namespace vantrel::cli
