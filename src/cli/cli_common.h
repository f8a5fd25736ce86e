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
    kExitPortFailed = 1,  // at least one port failed, or the output could not be written
    kExitUsage = 2,       // a usage error or a refused file: nothing was sent
};

inline constexpr char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  every port succeeded\n"
    "  1  at least one port failed (its line says why; the other ports still finish)\n"
    "  2  a usage error, or an unreadable or invalid settings or ROM file (nothing is sent)\n"
    "A result that cannot be written (standard output or a file: disc full, ...) is an error\n"
    "with its reason, exit 1. write and flash finish every port all the same; a line they\n"
    "cannot write (a closed pipe) is dropped and their exit code still tells the ports' results.\n";

// One line, UTF-8, flushed at once so that lines of a long run reach a log as they happen.
// A line that cannot be written is dropped; the first failure on stdout is kept (false).
bool printLine(std::FILE* stream, const QString& line);
// Writes bytes to stdout as they are, with the same record of a failure.
bool printBytes(const QByteArray& bytes);
// For commands whose result is their output: flushes stdout; when any of it could not be
// written, says why on stderr and turns `exitCode` 0 into kExitPortFailed.
int exitAfterOutput(int exitCode);

// The exit codes of the commands that work on no port.
inline constexpr char kPreviewExitCodesHelp[] =
    "Exit codes:\n"
    "  0  the text was printed\n"
    "  1  the format or the argument list is at fault (the reason goes to stderr), or the\n"
    "     text could not be written\n"
    "  2  a usage error\n";
inline constexpr char kPortsExitCodesHelp[] =
    "Exit codes:\n"
    "  0  the ports were listed\n"
    "  1  the port search failed (the ports found before it are listed), or the list could\n"
    "     not be written\n"
    "  2  a usage error\n";

// The subcommand's parser: `--help` (and Qt's `--help-all`) shows `description` with the
// options and the command's exit codes and ends the program with 0, before anything else
// is looked at. A parse error (unknown option, missing value) or a check in the caller
// that fails ends the program with kExitUsage after one line.
class SubcommandParser
{
public:
    SubcommandParser(const QString& name, const QString& description,
                     const char* exitCodesHelp = kExitCodesHelp);
    QCommandLineParser& parser() { return parser_; }
    // Parses the subcommand's arguments (the program name first). Returns false after
    // printing the help (exit code 0 then) or an error (kExitUsage); `exitCode` says which.
    bool parse(const QStringList& arguments, int* exitCode);
    // Prints "vantrel-cli NAME: message" and a pointer to --help; returns kExitUsage.
    int usageError(const QString& message) const;

private:
    QString name_;
    QString description_;
    const char* exitCodesHelp_;
    QCommandLineParser parser_;
};

// Raises the process's soft limit of open files to its hard limit, as servers do at start:
// each port takes a few descriptors (the device or its connection, a lock file, its
// thread's wake-up), and a default soft limit of 1024 (or less) runs out before the ports
// a site names do. Nothing on Windows.
void raiseOpenFilesLimit();

// The first port that is named twice (by its path, also through a symlink), or nothing.
std::optional<QString> portNamedTwice(const QStringList& ports);

// What is wrong with the ports named on the command line, as a usage error, or nothing: an
// empty name; a malformed network name (see malformedNetworkPortName); a local name that
// is a regular file (with `fileHint`, such as "--settings", added as the option the file
// was likely meant for).
std::optional<QString> portArgumentProblem(const QStringList& ports, const QString& fileHint = {});

// The first name written as a network port ("tcp://...", or any "scheme://") that is
// malformed, with what is wrong with it ("tcp://h:65536: port 65536 is out of range
// 1-65535"), or nothing. Checked before any port is opened.
std::optional<QString> malformedNetworkPortName(const QStringList& ports);

} // namespace vantrel::cli
