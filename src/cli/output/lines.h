#pragma once
// Lines for people and results on stdout and stderr, and what becomes of the exit code
// when they cannot be written.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdio>
#include <string>

namespace vantrel::cli {

// A live board redraws the terminal at most this often, whatever the number of readers.
inline constexpr auto kRedrawInterval = std::chrono::milliseconds{100};

// The site's names and texts are UTF-8.
inline QString q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// One line, UTF-8, flushed at once so that lines of a long run reach a log as they happen.
// A line that cannot be written is dropped; the first failure on stdout is kept (false).
bool printLine(std::FILE* stream, const QString& line);
// Writes bytes to stdout as they are, with the same record of a failure.
bool printBytes(const QByteArray& bytes);
// For commands whose result is their output: flushes stdout; when any of it could not be
// written, says why on stderr and turns `exitCode` 0 into kExitPortFailed.
int exitAfterOutput(int exitCode);

// True when `stream` is a terminal (a live display, a bell).
bool isTerminal(std::FILE* stream);

// The size of the terminal stderr shows on; 80 columns and 24 rows when it tells none.
struct TerminalSize
{
    int columns = 80;
    int rows = 24;
};
TerminalSize stderrTerminalSize();

} // namespace vantrel::cli
