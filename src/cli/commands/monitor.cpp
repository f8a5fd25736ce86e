// vantrel-cli monitor: what the reader sends, as it arrives, until Ctrl-C - the check
// view of the window on a terminal or into a file.
#include "cli/commands/commands.h"
#include "cli/options/port_arguments.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/lines.h"
#include "cli/run/interrupt_policy.h"
#include "core/codepage.h"
#include "link/listening_line.h"
#include "texts/port_texts.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel::cli {

namespace {

// The check view settles the line this long after its purge before it listens.
constexpr auto kListenSettlePause = std::chrono::milliseconds{100};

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
            write(stamp() + bytes.toHex(' ').toUpper() + '\n');
        } else {
            const QByteArray text =
                QString::fromStdU16String(
                    fromAnsi(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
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
        if (done_)
            return;
        if (!printBytes(bytes)) {
            done_ = true;
            failed_({});
            return;
        }
        if (file_->isOpen() && (file_->write(bytes) != bytes.size() || !file_->flush())) {
            done_ = true;
            failed_(file_->fileName() + QStringLiteral(": cannot write: ") + file_->errorString());
        }
    }

    QByteArray stamp() const
    {
        if (!timestamps_)
            return {};
        return '[' +
               QDateTime::currentDateTime()
                   .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                   .toUtf8() +
               "] ";
    }

    QFile* file_;
    bool hex_ = false;
    bool timestamps_ = false;
    std::function<void(const QString&)> failed_;
    bool atLineStart_ = true;
    bool done_ = false;
};

struct MonitorOptions
{
    QCommandLineOption hex{QStringLiteral("hex"),
                           QStringLiteral("Each arrival as one line of hexadecimal bytes.")};
    QCommandLineOption timestamps{
        QStringLiteral("timestamps"),
        QStringLiteral(
            "Put the local time of arrival before each line (each arrival with --hex).")};
    QCommandLineOption output{
        QStringLiteral("output"),
        QStringLiteral("Write to FILE as well, replacing it once the port is open."),
        QStringLiteral("FILE")};
    QCommandLineOption append{
        QStringLiteral("append"),
        QStringLiteral("Add to the end of the --output FILE instead of replacing it.")};
};

// --output FILE, replaced or (--append) added to; false after saying why it cannot be.
bool openTranscriptFile(QFile& out, const QString& name, bool append)
{
    out.setFileName(name);
    if (out.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return true;
    printLine(stderr, name + QStringLiteral(": cannot write: ") + out.errorString());
    return false;
}

// What a monitor holds while it runs: the line, the file and the transcript made once the
// port is open, and how it is to end.
struct MonitorRun
{
    ListeningLine line;
    QFile out;
    std::optional<Transcript> transcript;
    int code = kExitSuccess;
    bool interrupted = false;
    bool listening = false;
};

// Opens the port, then shows what the reader sends until Ctrl-C, the port going away or
// output that cannot be written; each of them ends the program's event loop with its exit
// code. Nothing before the listening ends the loop from outside: a Ctrl-C stops the open
// or the settling, and this goes on to its end. The names are taken by value: the coroutine
// outlives the statement that started it, and the output's name is a temporary there.
QCoro::Task<> monitor(MonitorRun& run, QString port, QString outputName, bool append,
                      std::function<Transcript(QFile*)> makeTranscript)
{
    const bool opened = co_await run.line.open(port);
    // A Ctrl-C while the port opened ends here, listening to nothing.
    if (run.interrupted) {
        QCoreApplication::exit(kExitSuccess);
        co_return;
    }
    if (!opened) {
        printLine(stderr, port + QStringLiteral(": ") + texts::openFailure(run.line.openFailure()));
        QCoreApplication::exit(kExitPortFailed);
        co_return;
    }
    // The file is touched only once there is something to listen to: a port that does not
    // open leaves an older log as it was.
    if (!outputName.isNull() && !openTranscriptFile(run.out, outputName, append)) {
        QCoreApplication::exit(kExitUsage);
        co_return;
    }
    run.transcript.emplace(makeTranscript(&run.out));
    co_await run.line.settle(kListenSettlePause);
    if (run.interrupted || run.code != kExitSuccess) {
        QCoreApplication::exit(run.code);
        co_return;
    }
    printLine(stderr, port + QStringLiteral(": listening; Ctrl-C ends"));
    QObject::connect(&run.line, &ListeningLine::portLost, [port](const LineLoss& loss) {
        printLine(stderr, port + QStringLiteral(": ") + texts::portWentAway(loss));
        QCoreApplication::exit(kExitPortFailed);
    });
    run.listening = true;
}

} // namespace

int runMonitor(const QStringList& arguments)
{
    SubcommandParser sub(QStringLiteral("monitor"),
                         QStringLiteral("Shows what the reader on PORT sends, as it arrives, until "
                                        "Ctrl-C. Ctrl-C releases the port and flushes the file."));
    QCommandLineParser& p = sub.parser();
    sub.acceptTlsOptions();
    const MonitorOptions o;
    p.addOptions({o.hex, o.timestamps, o.output, o.append});
    SiteOption siteOption;
    siteOption.addTo(p);
    siteOption.addExcludeTo(p);
    addPortArguments(p, PortCount::One);
    int exitCode = 0;
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    if (const auto failed = siteOption.loadPorts(sub, p.positionalArguments()))
        return *failed;
    const QStringList ports = siteOption.ports();
    if (ports.size() > 1)
        return sub.usageError(QStringLiteral("monitor takes one port"));
    if (const auto problem = portArgumentsProblem(ports))
        return sub.usageError(*problem);
    const QString& port = ports.front();
    if (p.isSet(o.output) && p.value(o.output).isEmpty())
        return sub.usageError(QStringLiteral("--output needs a file name"));
    if (p.isSet(o.append) && !p.isSet(o.output))
        return sub.usageError(QStringLiteral("--append goes with --output FILE"));

    MonitorRun run;
    // Ctrl-C ends the listening, the first as the second; a hang-up ends the program as
    // it always does: a monitor must not outlive its terminal.
    InterruptPolicy policy(0, InterruptPolicy::HangUp::Default);
    const auto end = [&run] {
        run.interrupted = true;
        if (run.listening)
            QCoreApplication::exit(kExitSuccess);
        else
            run.line.stop();
    };
    QObject::connect(&policy, &InterruptPolicy::finishing, end);
    QObject::connect(&policy, &InterruptPolicy::stopping, end);
    QObject::connect(&run.line, &ListeningLine::idleBytesArrived, [&run](const QByteArray& bytes) {
        if (run.transcript)
            run.transcript->add(bytes);
    });
    const bool hex = p.isSet(o.hex);
    const bool timestamps = p.isSet(o.timestamps);
    QCoro::Task<> session =
        monitor(run, port, p.isSet(o.output) ? p.value(o.output) : QString(), p.isSet(o.append),
                [&run, hex, timestamps](QFile* file) {
                    return Transcript(file, hex, timestamps, [&run](const QString& failure) {
                        if (!failure.isEmpty())
                            printLine(stderr, failure);
                        run.code = kExitPortFailed;
                        if (run.listening)
                            QCoreApplication::exit(kExitPortFailed);
                    });
                });
    int code = QCoreApplication::exec();
    run.line.close();
    QFile& out = run.out;
    if (out.isOpen() && !out.flush()) {
        printLine(stderr, out.fileName() + QStringLiteral(": cannot write: ") + out.errorString());
        code = kExitPortFailed;
    }
    return exitAfterOutput(code);
}

} // namespace vantrel::cli
