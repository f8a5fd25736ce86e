#include "cli/run/port_jobs.h"

#include "link/serial_link.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace vantrel::cli {

std::function<void()> abortLinkLater(SerialLink& link)
{
    return [&link] { QMetaObject::invokeMethod(&link, [&link] { link.abort(); }, Qt::QueuedConnection); };
}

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
        const QString& port = ports[i];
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

} // namespace vantrel::cli
