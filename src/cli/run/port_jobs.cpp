#include "cli/run/port_jobs.h"

#include "cli/options/subcommand_parser.h"
#include "link/serial_link.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace vantrel::cli {

std::vector<PortResult> runOnEveryPort(const QStringList& ports, const PortJob& job,
                                       const std::function<void(int index, const PortResult&)>& finished)
{
    const int count = int(ports.size());
    std::vector<PortResult> results(static_cast<std::size_t>(count));
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    int done = 0;

    for (int i = 0; i < count; ++i) {
        PortResult* slot = &results[std::size_t(i)];
        const QString port = ports[i];
        // The link is made on the thread that runs it, so that its port and timers
        // belong to that thread's event dispatcher.
        std::unique_ptr<QThread> thread(QThread::create([slot, port, i, &job] {
            QElapsedTimer clock;
            clock.start();
            SerialLink link;
            PortResult result = job(link, port, i);
            link.close();
            result.facts.durationMs = clock.elapsed();
            *slot = std::move(result);
        }));
        QObject::connect(thread.get(), &QThread::finished, &loop, [&, slot, i] {
            if (finished)
                finished(i, *slot);
            if (++done == count)
                loop.quit();
        });
        threads.push_back(std::move(thread));
    }
    for (auto& thread : threads)
        thread->start();
    if (count > 0)
        loop.exec();
    for (auto& thread : threads)
        thread->wait();
    return results;
}

ResultLines::ResultLines(const QStringList& ports, bool humanOnly)
    : ports_(ports), results_(std::size_t(ports.size())), humanOnly_(humanOnly)
{
}

void ResultLines::add(int index, const PortResult& result)
{
    results_[std::size_t(index)] = result;
    while (printed_ < int(results_.size()) && results_[std::size_t(printed_)]) {
        const PortResult& r = *results_[std::size_t(printed_)];
        printLine(r.ok && !humanOnly_ ? stdout : stderr, ports_[printed_] + QStringLiteral(": ") + r.text);
        allOk_ = allOk_ && r.ok;
        ++printed_;
    }
}

int ResultLines::exitCode() const
{
    return allOk_ ? kExitSuccess : kExitPortFailed;
}

} // namespace vantrel::cli
