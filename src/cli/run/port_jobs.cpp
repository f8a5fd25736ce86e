#include "cli/run/port_jobs.h"

#include "cli/run/reader_session.h"
#include "link/port_open_failure.h"
#include "link/serial_link.h"
#include "texts/port_texts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <latch>
#include <memory>
#include <semaphore>

namespace vantrel::cli {

std::function<void()> abortLinkLater(SerialLink& link)
{
    return [&link] {
        QMetaObject::invokeMethod(
            &link, [&link] { link.abort(); }, Qt::QueuedConnection);
    };
}

std::vector<PortResult>
runOnEveryPort(const QStringList& ports, const PortJob& job,
               const std::function<void(int index, const PortResult&)>& finished)
{
    const int count = int(ports.size());
    std::vector<PortResult> results(static_cast<std::size_t>(count));
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    int done = 0;
    // Threads start one after another and wait at the gate until all have started: a
    // thread's event dispatcher takes a descriptor that it cannot do without, so each is
    // started only while descriptors are left, before any port takes its own.
    std::latch gate(1);
    std::binary_semaphore started(0);
    std::vector<int> unstarted;
    for (int i = 0; i < count; ++i) {
        PortResult* slot = &results[std::size_t(i)];
        const QString& port = ports[i];
        if (const auto shortage = descriptorsShort(kThreadHeadroom)) {
            // The slot is still as made: a failure without facts.
            slot->ok = false;
            slot->text = texts::openFailure(*shortage);
            unstarted.push_back(i);
            continue;
        }
        // The link is made on the thread that runs it, so that its port and timers
        // belong to that thread's event dispatcher.
        std::unique_ptr<QThread> thread(QThread::create([slot, port, i, &job, &gate, &started] {
            started.release();
            gate.wait();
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
        thread->start();
        started.acquire();
        threads.push_back(std::move(thread));
    }
    gate.count_down();
    for (const int i : unstarted) {
        if (finished)
            finished(i, results[std::size_t(i)]);
        ++done;
    }
    if (done < count)
        loop.exec();
    for (auto& thread : threads)
        thread->wait();
    return results;
}

} // namespace vantrel::cli
