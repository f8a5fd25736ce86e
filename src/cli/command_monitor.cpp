// vantrel-cli monitor: what the reader sends, as it arrives, until Ctrl-C - the check
// view of the window on a terminal or into a file.
#include "cli/texts.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/reader_session.h"
#include "core/codepage.h"
#include "link/serial_link.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>

#include <chrono>
#include <functional>
#include <csignal>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

// The check view settles the line this long after its purge before it listens.
constexpr auto kListenSettlePause = std::chrono::milliseconds{100};

#ifndef _WIN32
// SIGINT reaches the event loop as a byte on a socket pair: the only thing a signal
// handler may safely do here is write().
int g_signalSockets[2] = {-1, -1};

// One byte is enough, since the notifier on the other socket only needs something to read. The
// result of write() is dropped because a handler has no way to report it.
void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalSockets[0], &byte, 1);
}
#endif

// Turns each arrival into output text and writes it to stdout first, then to the file if one is
// open. The first failure of either ends the transcript for good.
class Transcript
{
public:
    // `file` may be closed (no --output). `failed` is told once what could not be written.
    Transcript(QFile* file, bool hex, bool timestamps, std::function<void(const QString&)> failed)
        : file_(file), hex_(hex), timestamps_(timestamps), failed_(std::move(failed))
    {
    }

    void add(const QByteArray& bytes)
    {
        if (hex_) {
            // Each arrival is a line of its own here, whatever line ends it contains: the bytes 4D
            // 3A 0D give "4D 3A 0D".
            write(stamp() + bytes.toHex(' ').toUpper() + '\n');
        } else {
            // The reader's bytes are taken as ANSI text and go out as UTF-8, to the terminal and
            // the file alike.
            const QByteArray text =
                QString::fromStdU16String(fromAnsi(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
                    .toUtf8();
            QByteArray chunk;
            // Going byte by byte through UTF-8 is sound because '\n' never occurs inside a
            // multi-byte character. The line state outlives the call: "M:12" followed by "34\r\n"
            // in a second arrival gets one stamp, that of the first. After a line end, the next
            // stamp waits until another byte arrives.
            for (const char c : text) {
                if (atLineStart_)
                    chunk += stamp();
                chunk += c;
                atLineStart_ = c == '\n';
            }
            write(chunk);
        }
    }

private:
    // Each arrival reaches the file at once, so that a run cut short loses nothing.
    void write(const QByteArray& bytes)
    {
        if (done_)
            return;
        if (!printBytes(bytes)) {
            // Set before the callback runs, so arrivals that still come in before the event loop
            // ends are neither written nor reported again.
            done_ = true;
            // An empty reason marks a stdout failure: printBytes has already kept the cause, and
            // exitAfterOutput prints it at the end.
            failed_({});
            return;
        }
        // write() may only fill QFile's buffer, so an error such as a full disc can show up first
        // in flush().
        if (file_->isOpen() && (file_->write(bytes) != bytes.size() || !file_->flush())) {
            done_ = true;
            failed_(file_->fileName() + QStringLiteral(": cannot write: ") + file_->errorString());
        }
    }

    QByteArray stamp() const
    {
        if (!timestamps_)
            return {};
        return '[' + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8() + "] ";
    }

    QFile* file_;
    bool hex_ = false;
    bool timestamps_ = false;
    std::function<void(const QString&)> failed_;
    // True from the start so that the very first byte gets a stamp.
    bool atLineStart_ = true;
    bool done_ = false;
};

} // namespace

// The order of the steps matters: usage checks, signal handling, opening the port, opening the
// file, then listening. Once the handlers are in place, each return restores the signals first.
int runMonitor(const QStringList& arguments)
{
    SubcommandParser sub(QStringLiteral("monitor"),
                         QStringLiteral("Shows what the reader on PORT sends, as it arrives, until "
                                        "Ctrl-C. Ctrl-C releases the port and flushes the file."));
    QCommandLineParser& p = sub.parser();
    const QCommandLineOption hex(QStringLiteral("hex"), QStringLiteral("Each arrival as one line of hexadecimal bytes."));
    const QCommandLineOption timestamps(
        QStringLiteral("timestamps"),
        QStringLiteral("Put the local time of arrival before each line (each arrival with --hex)."));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("Write to FILE as well, replacing it once the port is open."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption append(QStringLiteral("append"),
                                    QStringLiteral("Add to the end of the --output FILE instead of replacing it."));
    p.addOptions({hex, timestamps, output, append});
    p.addPositionalArgument(QStringLiteral("PORT"),
                            QStringLiteral("The reader's serial port, or tcp://HOST:PORT or rfc2217://HOST:PORT "
                                           "for one behind a device server."));
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    const QStringList ports = p.positionalArguments();
    if (ports.size() != 1)
        return sub.usageError(ports.isEmpty() ? QStringLiteral("no port named")
                                              : QStringLiteral("monitor takes one port"));
    const QString port = ports.front();
    if (const auto problem = portArgumentProblem(ports))
        return sub.usageError(*problem);

    QFile out;
    if (p.isSet(output) && p.value(output).isEmpty())
        return sub.usageError(QStringLiteral("--output needs a file name"));
    if (p.isSet(append) && !p.isSet(output))
        return sub.usageError(QStringLiteral("--append goes with --output FILE"));

    // Remembers a Ctrl-C handled before exec() runs, when exit() has no main event loop to end. It
    // is tested after opening the port and again after the settling pause.
    bool interrupted = false;
#ifndef _WIN32
    // The pair has to exist before the handlers are installed, or an early signal would write to
    // descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSockets) != 0) {
        printLine(stderr, QStringLiteral("cannot set up Ctrl-C handling"));
        return kExitPortFailed;
    }
    QSocketNotifier interrupt(g_signalSockets[1], QSocketNotifier::Read);
    QObject::connect(&interrupt, &QSocketNotifier::activated, [&interrupted] {
        interrupted = true;
        QCoreApplication::exit(kExitSuccess);
    });
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system allows it, so a Ctrl-C
    // does not surface as a read or write error elsewhere.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
#else
    std::signal(SIGINT, [](int) { QCoreApplication::exit(kExitSuccess); });
#endif
    const auto restoreSignals = [] {
#ifndef _WIN32
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
#endif
    };

    SerialLink link;
    // The result is kept until the Ctrl-C test has been made, so an open cut short by the user
    // ends with 0 and not as a port failure.
    const bool opened = link.openNamedPort(port);
    // A Ctrl-C while the port opened ends here, listening to nothing.
    if (interrupted) {
        link.close();
        restoreSignals();
        return kExitSuccess;
    }
    if (!opened) {
        printLine(stderr, port + QStringLiteral(": ") + texts::openFailure(link.openFailure()));
        restoreSignals();
        return kExitPortFailed;
    }
    // The file is touched only once there is something to listen to: a port that does not
    // open leaves an older log as it was.
    if (p.isSet(output)) {
        out.setFileName(p.value(output));
        // Append keeps the older content and Truncate drops it, so the choice takes effect as soon
        // as the file opens.
        const QIODevice::OpenMode mode =
            QIODevice::WriteOnly | (p.isSet(append) ? QIODevice::Append : QIODevice::Truncate);
        if (!out.open(mode)) {
            printLine(stderr, p.value(output) + QStringLiteral(": cannot write: ") + out.errorString());
            link.close();
            restoreSignals();
            return kExitUsage;
        }
    }
    // Done before idleBytesArrived is connected, so nothing that signal reports during the purge
    // gets into the transcript.
    link.purgeReadWrite();
    int code = kExitSuccess;
    // The code is stored as well as passed to exit(), because a write can fail during the pause
    // below, before exec() runs; the stored value then keeps the loop from starting.
    Transcript transcript(&out, p.isSet(hex), p.isSet(timestamps), [&code](const QString& failure) {
        if (!failure.isEmpty())
            printLine(stderr, failure);
        code = kExitPortFailed;
        QCoreApplication::exit(kExitPortFailed);
    });
    QObject::connect(&link, &SerialLink::idleBytesArrived, [&transcript](const QByteArray& bytes) {
        transcript.add(bytes);
    });
    link.pause(kListenSettlePause);
    if (!interrupted && code == kExitSuccess) {
        // Goes to stderr, so stdout carries nothing but the transcript.
        printLine(stderr, port + QStringLiteral(": listening; Ctrl-C ends"));
        QObject::connect(&link, &SerialLink::portLost, [&port](const QString& reason) {
            printLine(stderr, port + QStringLiteral(": ") + texts::portWentAway(reason));
            QCoreApplication::exit(kExitPortFailed);
        });
        // exec() returns the value given to exit(): 0 after Ctrl-C, 1 after a lost port or a
        // failed write.
        code = QCoreApplication::exec();
    }
    // The port closes before the file does, so no arrival comes in while the transcript's file is
    // being finished.
    link.close();
    if (out.isOpen()) {
        if (!out.flush()) {
            printLine(stderr, out.fileName() + QStringLiteral(": cannot write: ") + out.errorString());
            code = kExitPortFailed;
        }
        out.close();
    }
    restoreSignals();
    // Flushes stdout and prints the cause of a failed write. A 0 turns into 1 in that case, and a
    // 1 from above is kept.
    return exitAfterOutput(code);
}

} // namespace vantrel::cli
