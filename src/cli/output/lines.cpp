/*
 * Writes bytes to a stream and flushes them, keeping the reason of the first stdout failure in
 * g_stdoutFailure. printLine and printBytes both go through writeAll, and exitAfterOutput comes
 * after them, because it turns that stored reason into a message and an exit code.
 */
#include "cli/output/lines.h"

#include "cli/output/exit_codes.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <utility>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

QString g_stdoutFailure;

bool writeAll(std::FILE* stream, const QByteArray& bytes)
{
    // Cleared so that an old error is not reported for this write; a failure that sets no errno is
    // given as EIO.
    errno = 0;
    const bool ok = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) ==
                        std::size_t(bytes.size()) &&
                    std::fflush(stream) == 0;
    if (!ok) {
        const int error = errno;
        // What could not go out must not come back with the next line.
        std::clearerr(stream);
        if (stream == stdout && g_stdoutFailure.isEmpty())
            g_stdoutFailure = QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
    }
    return ok;
}

} // namespace

bool printLine(std::FILE* stream, const QString& line)
{
    return writeAll(stream, line.toUtf8() + '\n');
}

bool printBytes(const QByteArray& bytes)
{
    return writeAll(stdout, bytes);
}

int exitAfterOutput(int exitCode)
{
    // Writing no bytes still flushes, so a failure to empty the buffer is noticed here.
    writeAll(stdout, {});
    if (g_stdoutFailure.isEmpty())
        return exitCode;
    // The message appears once, however often this is called.
    static bool reported = false;
    if (!std::exchange(reported, true))
        printLine(stderr, QCoreApplication::applicationName() +
                              QStringLiteral(": cannot write the output: ") + g_stdoutFailure);
    // Only 0 is changed: 0 becomes 1, while 2 stays 2.
    return exitCode == kExitSuccess ? int(kExitPortFailed) : exitCode;
}

bool isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

TerminalSize stderrTerminalSize()
{
    TerminalSize terminal;
#ifndef _WIN32
    struct winsize size = {};
    if (::ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        terminal.columns = size.ws_col;
        terminal.rows = size.ws_row;
    }
#endif
    return terminal;
}

} // namespace vantrel::cli
