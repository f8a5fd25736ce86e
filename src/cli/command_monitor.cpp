// vantrel-cli monitor: what the reader sends, as it arrives, until Ctrl-C - the check
// view of the window on a terminal or into a file.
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

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalSockets[0], &byte, 1);
}
#endif

class Transcript
{
public:
    Transcript(std::vector<QIODevice*> outputs, bool hex, bool timestamps)
        : outputs_(std::move(outputs)), hex_(hex), timestamps_(timestamps)
    {
    }

    void add(const QByteArray& bytes)
    {
        if (hex_) {
            write(stamp() + bytes.toHex(' ').toUpper() + '\n');
        } else {
            const QByteArray text =
                QString::fromStdU16String(fromAnsi(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
                    .toUtf8();
            QByteArray chunk;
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
        for (QIODevice* out : outputs_) {
            out->write(bytes);
            if (auto* file = qobject_cast<QFile*>(out))
                file->flush();
        }
    }

    QByteArray stamp() const
    {
        if (!timestamps_)
            return {};
        return '[' + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8() + "] ";
    }

    std::vector<QIODevice*> outputs_;
    bool hex_ = false;
    bool timestamps_ = false;
    bool atLineStart_ = true;
};

} // namespace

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
                                    QStringLiteral("Write to FILE as well."), QStringLiteral("FILE"));
    p.addOptions({hex, timestamps, output});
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

    QFile console;
    QFile out;
    if (!console.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return kExitPortFailed;
    std::vector<QIODevice*> outputs{&console};
    if (p.isSet(output)) {
        out.setFileName(p.value(output));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            printLine(stderr, p.value(output) + QStringLiteral(": cannot write: ") + out.errorString());
            return kExitUsage;
        }
        outputs.push_back(&out);
    }

#ifndef _WIN32
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSockets) != 0) {
        printLine(stderr, QStringLiteral("cannot set up Ctrl-C handling"));
        return kExitPortFailed;
    }
    QSocketNotifier interrupt(g_signalSockets[1], QSocketNotifier::Read);
    QObject::connect(&interrupt, &QSocketNotifier::activated, [] { QCoreApplication::exit(kExitSuccess); });
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
#else
    std::signal(SIGINT, [](int) { QCoreApplication::exit(kExitSuccess); });
#endif

    SerialLink link;
    if (!link.openSelectedPort(port)) {
        printLine(stderr, port + QStringLiteral(": ") + openFailureText(link));
        return kExitPortFailed;
    }
    link.purgeReadWrite();
    Transcript transcript(outputs, p.isSet(hex), p.isSet(timestamps));
    QObject::connect(&link, &SerialLink::idleBytesArrived, [&transcript](const QByteArray& bytes) {
        transcript.add(bytes);
    });
    link.pause(kListenSettlePause);
    printLine(stderr, port + QStringLiteral(": listening; Ctrl-C ends"));
    QObject::connect(&link, &SerialLink::portLost, [&port](const QString& reason) {
        printLine(stderr, port + QStringLiteral(": the port went away (%1)").arg(reason));
        QCoreApplication::exit(kExitPortFailed);
    });
    const int code = QCoreApplication::exec();
    link.close();
    out.flush();
    out.close();
    console.close();
#ifndef _WIN32
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
#endif
    return code;
}

} // namespace vantrel::cli
