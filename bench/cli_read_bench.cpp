// Reading many readers at once: the time vantrel-cli read takes for N simulated readers,
// each pacing its answers at the wire time of 9600 baud, as the ratio time(N) / time(1),
// with the program's processor time per reader and the most threads it held. Every reader
// is a job on a few event-loop threads, so the threads stay at one per core whatever N is.
// Another build's program may be named as the argument, to compare.
#include "reader_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 3;

double childProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The threads of a running process, from /proc.
int threadsOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return 0;
}

struct Run
{
    double wallMs = 0;
    double processorMs = 0;
    int threads = 0;
    bool ok = false;
};

Run readAll(const QString& program, const std::vector<std::unique_ptr<readersim::ReaderSim>>& sims,
            int readers)
{
    QStringList args{"read"};
    for (int i = 0; i < readers; ++i)
        args << QString::fromStdString(sims[std::size_t(i)]->portPath());
    args << "--json";
    QProcess process;
    const double cpuBefore = childProcessorSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    Run run;
    while (!process.waitForFinished(20))
        run.threads = std::max(run.threads, threadsOf(process.processId()));
    run.wallMs = double(clock.nsecsElapsed()) / 1e6;
    run.processorMs = (childProcessorSeconds() - cpuBefore) * 1000.0;
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!run.ok)
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VANTREL_CLI_PATH);
    const std::vector<int> counts = {1, 16, 64, 256};
    readersim::Faults paced;
    paced.paceAtWireTime = true;
    std::vector<std::unique_ptr<readersim::ReaderSim>> sims;
    for (int i = 0; i < counts.back(); ++i) {
        sims.push_back(std::make_unique<readersim::ReaderSim>(paced));
        std::string error;
        if (!sims.back()->start(&error)) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("%s read --json, readers paced at 9600 baud, median of %d runs\n",
                qPrintable(program), kRuns);
    std::printf("%8s %10s %16s %22s %12s\n", "readers", "time ms", "time(N)/time(1)",
                "processor ms / reader", "threads");
    double single = 0;
    for (const int readers : counts) {
        std::vector<Run> runs;
        for (int r = 0; r < kRuns; ++r) {
            runs.push_back(readAll(program, sims, readers));
            if (!runs.back().ok) {
                std::fprintf(stderr, "a run failed\n");
                return 1;
            }
        }
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.wallMs < b.wallMs; });
        const Run& median = runs[runs.size() / 2];
        if (readers == 1)
            single = median.wallMs;
        std::printf("%8d %10.0f %16.3f %22.2f %12d\n", readers, median.wallMs,
                    median.wallMs / single, median.processorMs / readers, median.threads);
    }
    return 0;
}
