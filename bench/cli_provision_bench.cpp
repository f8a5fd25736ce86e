// Provisioning many readers at once: the time vantrel-cli takes to write and verify N
// simulated readers, each pacing its answers at the wire time of 9600 baud, as the ratio
// time(N) / time(1), with the program's processor time per reader. One reader per port
// and one link per thread should make eight readers take about as long as one.
#include "reader_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 3;

// The settings given to every reader: unlike a fresh reader's in every member, so that
// every command carries a value.
const char kSettings[] =
    R"({"q7_emulation":"1","formats":["%02X%02X%02X%02X\\r\\n","EM %d","MF %d","HID %d","IC %d"],)"
    R"("arguments":["b0 b1 b2 b3","w01","w23","i0123","b7"],"no_card":"none\\r\\n",)"
    R"("wiegand":34,"byte_order":"76543210"})";

double childProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double wallMs = 0;
    double processorMs = 0;
    bool ok = false;
};

Run provision(int readers, const QString& settingsFile)
{
    readersim::Faults paced;
    paced.paceAtWireTime = true;
    std::vector<std::unique_ptr<readersim::ReaderSim>> sims;
    QStringList args{"write"};
    for (int i = 0; i < readers; ++i) {
        sims.push_back(std::make_unique<readersim::ReaderSim>(paced));
        std::string error;
        if (!sims.back()->start(&error)) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
            return {};
        }
        args << QString::fromStdString(sims.back()->portPath());
    }
    args << "--settings" << settingsFile << "--verify";

    QProcess process;
    const double cpuBefore = childProcessorSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VANTREL_CLI_PATH), args);
    process.waitForFinished(600000);
    Run run;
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
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath("settings.json");
    QFile file(settingsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(kSettings) < 0)
        return 1;
    file.close();

    std::printf(
        "vantrel-cli write --settings --verify, readers paced at 9600 baud, median of %d runs\n",
        kRuns);
    std::printf("%8s %12s %14s %22s\n", "readers", "time ms", "time(N)/time(1)",
                "processor ms / reader");
    double single = 0;
    for (const int readers : {1, 4, 8}) {
        std::vector<Run> runs;
        for (int r = 0; r < kRuns; ++r) {
            runs.push_back(provision(readers, settingsFile));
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
        std::printf("%8d %12.0f %14.3f %22.1f\n", readers, median.wallMs, median.wallMs / single,
                    median.processorMs / readers);
    }
    return 0;
}
