#include "cli/run/door_jobs.h"

#include "link/thread_handoff.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace vantrel::cli {

namespace {

// One event-loop thread and the object its doors are started through.
struct Worker
{
    std::unique_ptr<QThread> thread = std::make_unique<QThread>();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
};

} // namespace

namespace {

// The doors whose descriptors the open-files limit holds beside the program's own.
int doorsTheLimitHolds()
{
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto room = (std::int64_t(limit.rlim_cur) - kDescriptorsKept) / kDescriptorsPerDoor;
        return int(std::clamp<std::int64_t>(room, 0, std::numeric_limits<int>::max()));
    }
#endif
    return std::numeric_limits<int>::max();
}

} // namespace

int doorThreads(int cores, int doorsInFlight)
{
    const int forDoors = (doorsInFlight + kDoorsPerThread - 1) / kDoorsPerThread;
    const int threads = std::max(cores, std::min(forDoors, kMostThreadsForDoors));
    return std::clamp(threads, 1, std::max(1, doorsInFlight));
}

int defaultDoorsInFlight()
{
    return std::clamp(doorsTheLimitHolds(), 1, kMostDoorsInFlight);
}

QCommandLineOption doorsInFlightOption(const QString& what, const QString& work)
{
    return {QStringLiteral("jobs"),
            QStringLiteral("%1 at most N %2 at once (default %3, fewer when the open-files limit "
                           "is low); the others wait their turn.")
                .arg(work, what)
                .arg(defaultDoorsInFlight()),
            QStringLiteral("N")};
}

std::variant<int, QString> doorsInFlight(const QCommandLineParser& parser,
                                         const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return defaultDoorsInFlight();
    bool number = false;
    const int inFlight = parser.value(option).toInt(&number);
    if (!number || inFlight < 1)
        return QStringLiteral("--jobs %1: give a number of readers, 1 or more")
            .arg(parser.value(option));
    return inFlight;
}

std::function<void()> stopDoorLater(TransportExchange& link)
{
    return [&link] { postToThread(&link, [&link] { link.stop(); }); };
}

void runDoorJobs(const QStringList& ports, int inFlight, const DoorPlan& plan,
                 const std::function<void(int index, DoorEnd end)>& finished)
{
    // Holding `plan` by reference is enough: the call below returns only after the worker threads
    // have ended.
    const DoorJob job = [&plan](TransportExchange& link, int index) {
        return jobs::runReaderJob(link, plan(index));
    };
    runDoorJobs(ports, inFlight, job, finished);
}

void runDoorJobs(const QStringList& ports, int inFlight, const DoorJob& job,
                 const std::function<void(int index, DoorEnd end)>& finished)
{
    const int count = int(ports.size());
    if (count == 0)
        return;
    const int threads =
        doorThreads(QThread::idealThreadCount(), std::min(count, std::max(1, inFlight)));
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    for (Worker& worker : workers) {
        worker.context->moveToThread(worker.thread.get());
        worker.thread->start();
    }

    QEventLoop loop;
    QObject home; // the calling thread's end of every door
    int started = 0;
    int running = 0;
    int done = 0;
    const int bound = std::max(1, inFlight);

    const auto end = [&](int index, DoorEnd result) {
        finished(index, std::move(result));
        if (++done == count)
            loop.quit();
    };
    std::function<void()> startMore;
    const auto startDoor = [&](int index) {
        Worker& worker = workers[std::size_t(index % threads)];
        QObject* context = worker.context.get();
        const QString& port = ports[index];
        postToThread(context, [&, context, port, index] {
            // The link is made on the thread that runs it, so that its port and
            // timers belong to that thread's event loop.
            auto* link = new TransportExchange(port);
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            QCoro::connect(job(*link, index), context,
                           [&, link, clock, index](jobs::ReaderJobOutcome outcome) {
                               link->close();
                               // Not deleted here: the job's last step still runs
                               // inside a call the link made.
                               link->deleteLater();
                               DoorEnd result{std::move(outcome), clock->elapsed(), {}};
                               postToThread(&home,
                                            [&, index, result = std::move(result)]() mutable {
                                                --running;
                                                end(index, std::move(result));
                                                startMore();
                                            });
                           });
        });
    };
    // Within the doors the limit holds, no door can be short: only beyond them is the
    // system asked, door by door.
    const int doorsHeld = doorsTheLimitHolds();
    startMore = [&] {
        while (started < count && running < bound) {
            const int index = started++;
            if (const auto shortage =
                    running >= doorsHeld ? descriptorsShort(kDoorHeadroom) : std::nullopt) {
                end(index, DoorEnd{{}, -1, *shortage});
                continue;
            }
            ++running;
            startDoor(index);
        }
    };
    startMore();
    if (done < count)
        loop.exec();
    for (Worker& worker : workers) {
        worker.thread->quit();
        worker.thread->wait();
    }
}

} // namespace vantrel::cli
