// The check view under a reader's steady output and under a flood: the processor time a
// second costs while a reader sends 100 lines a second (batching and painting included),
// on an empty view and on a full one, and the memory the window holds after 20 MB have
// been received, against what it held when the view opened.
// Targets: at most 5 % of one core, at most 10 MB more memory.
#include "app/check_view.h"
#include "app/main_window.h"
#include "link/listening_line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory in MB, from /proc (Linux).
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1e6
                             : -1;
}

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Percent of one core over `seconds` while `linesPerSecond` card lines arrive (0: idle).
double percentOfCore(vantrel::MainWindow& window, int linesPerSecond, int seconds)
{
    // Ten bytes a line: 100 lines a second is what a 9600-baud line can carry.
    const QByteArray line = "04A1B2C3\r\n";
    QTimer source;
    source.setTimerType(Qt::PreciseTimer);
    if (linesPerSecond > 0) {
        source.setInterval(1000 / linesPerSecond);
        QObject::connect(&source, &QTimer::timeout,
                         [&] { emit window.line().idleBytesArrived(line); });
        source.start();
    }
    QElapsedTimer wall;
    wall.start();
    const double before = processorSeconds();
    runEventLoopFor(seconds * 1000);
    const double used = processorSeconds() - before;
    return 100.0 * used / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    vantrel::MainWindow window(nullptr, [] { return QStringList{}; });
    window.show();
    window.toggleCheckView(); // the check view, no port selected: it only switches
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("checkOutput"));
    runEventLoopFor(500);
    const double startMb = residentMegabytes();

    std::printf("platform %s, %d s per measurement\n", qPrintable(QGuiApplication::platformName()),
                seconds);
    const double idle = percentOfCore(window, 0, seconds);
    const double empty = percentOfCore(window, 100, seconds);
    std::printf("processor, idle window:              %5.2f %% of one core\n", idle);
    std::printf("processor, 100 lines/s, empty view:  %5.2f %% of one core (target <= 5 %%)\n",
                empty);

    // The flood: 20 MB of card lines as fast as they can be handed over, the event loop
    // running between arrivals so that batches are painted as they fall due.
    const QByteArray cardLine = "04 A1 B2 C3 D4 E5 F6 07\r\n";
    QByteArray chunk;
    while (chunk.size() < 4096)
        chunk += cardLine;
    constexpr qint64 kFlood = 20LL * 1024 * 1024;
    QElapsedTimer floodClock;
    floodClock.start();
    for (qint64 received = 0; received < kFlood; received += chunk.size()) {
        emit window.line().idleBytesArrived(chunk);
        QCoreApplication::processEvents();
    }
    window.checkView().paintPending();
    runEventLoopFor(200);
    const double floodSeconds = double(floodClock.elapsed()) / 1000.0;
    const double afterMb = residentMegabytes();
    std::printf("20 MB received in %.1f s; the view holds %d lines\n", floodSeconds,
                memo->document()->blockCount() - 1);
    std::printf("memory: %.1f MB at the start, %.1f MB after 20 MB: %+.1f MB (target <= +10 MB)\n",
                startMb, afterMb, afterMb - startMb);
#ifdef __GLIBC__
    malloc_trim(0);
    std::printf("memory after returning free heap to the system: %+.1f MB\n",
                residentMegabytes() - startMb);
#endif

    const double full = percentOfCore(window, 100, seconds);
    std::printf("processor, 100 lines/s, full view:   %5.2f %% of one core (target <= 5 %%)\n",
                full);
    return 0;
}
