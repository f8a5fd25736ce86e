/*
 * Runs a job for each named port on its own thread and prints the results in the order of the
 * names. Each thread leaves its result in its own slot, and its end is handled in the caller's
 * event loop, which prints what is due and quits after the last one. The threads are joined before
 * the return, since they use the caller's job and the local slots.
 */
#include "cli/port_jobs.h"

#include "cli/cli_common.h"
#include "link/serial_link.h"

#include <QEventLoop>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::cli {

int runOnEveryPort(const QStringList& ports, const PortJob& job)
{
    const int count = int(ports.size());
    std::vector<std::optional<PortResult>> results(std::size_t(count), std::nullopt);
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    int printed = 0;
    int finished = 0;
    bool allOk = true;

    const auto printReady = [&] {
        while (printed < count && results[std::size_t(printed)]) {
            const PortResult& r = *results[std::size_t(printed)];
            printLine(r.ok ? stdout : stderr, ports[printed] + QStringLiteral(": ") + r.text);
            allOk = allOk && r.ok;
            ++printed;
        }
    };

    for (int i = 0; i < count; ++i) {
        auto* slot = &results[std::size_t(i)];
        const QString port = ports[i];
        // The link is made on the thread that runs it, so that its port and timers
        // belong to that thread's event dispatcher.
        std::unique_ptr<QThread> thread(QThread::create([slot, port, i, &job] {
            SerialLink link;
            PortResult result = job(link, port, i);
            link.close();
            *slot = std::move(result);
        }));
        // With the loop as context the handler runs on the calling thread, so the two counters and
        // allOk need no lock.
        QObject::connect(thread.get(), &QThread::finished, &loop, [&] {
            printReady();
            if (++finished == count)
                loop.quit();
        });
        threads.push_back(std::move(thread));
    }
    for (auto& thread : threads)
        thread->start();
    // With no ports no handler would ever end the loop, so it is not entered and the result is
    // success.
    if (count > 0)
        loop.exec();
    for (auto& thread : threads)
        thread->wait();
    return allOk ? kExitSuccess : kExitPortFailed;
}

} // namespace vantrel::cli
