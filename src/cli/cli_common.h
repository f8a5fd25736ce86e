#pragma once
// What every subcommand shares: exit codes, output lines, option parsing with the
// usage-error rules, and the checks of the ports named.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace vantrel::cli {

enum ExitCode : int {
    kExitSuccess = 0,     // every port succeeded
    kExitPortFailed = 1,  // at least one port failed; its line says why
    kExitUsage = 2,       // a usage error or a refused file: nothing was sent
};

inline constexpr char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  every port succeeded\n"
    "  1  at least one port failed (its line says why; the other ports still finish)\n"
    "  2  a usage error, or an unreadable or invalid settings or ROM file (nothing is sent)\n";

// One line, UTF-8, flushed at once so that lines of a long run reach a log as they happen.
void printLine(std::FILE* stream, const QString& line);

// The subcommand's parser: `--help` shows `description` with the options and the exit
// codes and ends the program with 0. A parse error (unknown option, missing value) or a
// check in the caller that fails ends the program with kExitUsage after one line.
class SubcommandParser
{
public:
    SubcommandParser(const QString& name, const QString& description);
    QCommandLineParser& parser() { return parser_; }
    // Parses the subcommand's arguments (the program name first). Returns false after
    // printing the help (exit code 0 then) or an error (kExitUsage); `exitCode` says which.
    bool parse(const QStringList& arguments, int* exitCode);
    // Prints "vantrel-cli NAME: message" and a pointer to --help; returns kExitUsage.
    int usageError(const QString& message) const;

private:
    QString name_;
    QString description_;
    QCommandLineParser parser_;
};

// The first port that is named twice (by its path, also through a symlink), or nothing.
std::optional<QString> portNamedTwice(const QStringList& ports);

} // namespace vantrel::cli
