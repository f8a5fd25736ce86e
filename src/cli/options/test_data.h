#pragma once
// --data HEX of the commands that show card lines (preview, audit): the eight test bytes.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <string>
#include <variant>

namespace vantrel::cli {

// The option itself, with its help.
QCommandLineOption testDataOption();

// The test-data field's text for the bytes given (the default ones when the option is not
// set), or the usage error that refuses them.
std::variant<std::string, QString> testDataText(const QCommandLineParser& parser,
                                                const QCommandLineOption& option);

} // namespace vantrel::cli
