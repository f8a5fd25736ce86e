// Processor time of an awaited 5-second wait for a reply that never comes, beside a loop
// that pumps events without pause for the same 5 seconds (the way a wait loop that only
// calls processEvents() behaves).
#include "link/transport_exchange.h"
#include "reader_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr auto kWait = std::chrono::milliseconds{5000};

// User plus system time of the whole process, all threads included. For example, 1 s 500000 us of
// user and 250000 us of system time give 1.75.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    readersim::Faults faults;
    // Leaves the request unanswered, so the wait below can only end by its timeout.
    faults.silentKeys = {"ZGET"};
    readersim::ReaderSim sim(faults);
    std::string error;
    if (!sim.start(&error)) {
        std::printf("no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    vantrel::TransportExchange link(QString::fromStdString(sim.portPath()));
    if (!QCoro::waitFor(link.open(std::chrono::milliseconds{0}))) {
        std::printf("cannot open %s\n", sim.portPath().c_str());
        return 1;
    }

    QElapsedTimer clock;
    // Only differences from this reading are used, which keeps startup and opening the port out of
    // the figure.
    double cpu = processorSeconds();
    clock.start();
    const bool timedOut = QCoro::waitFor(link.sendWait("ZGET\r", "\r", kWait)).timedOut;
    const double waitWall = double(clock.elapsed()) / 1000.0;
    const double waitCpu = processorSeconds() - cpu;

    cpu = processorSeconds();
    clock.restart();
    // Without a wait flag processEvents() returns at once when nothing is pending, so this loop
    // keeps a core busy.
    while (clock.elapsed() < kWait.count())
        QCoreApplication::processEvents();
    const double busyWall = double(clock.elapsed()) / 1000.0;
    const double busyCpu = processorSeconds() - cpu;

    std::printf("event-driven wait: %.3f s wall, %.4f s processor (timed out: %s)\n", waitWall,
                waitCpu, timedOut ? "yes" : "no");
    std::printf("busy event pump:   %.3f s wall, %.4f s processor\n", busyWall, busyCpu);
    // 0.005 s against 5 s would print 0.00100; a busy time of zero prints 0 and avoids the
    // division.
    std::printf("processor ratio wait/busy: %.5f\n", busyCpu > 0 ? waitCpu / busyCpu : 0.0);
    return 0;
}
