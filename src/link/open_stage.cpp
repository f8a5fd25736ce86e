/*
 * Makes one step of an open awaitable by a coroutine. runStage starts the stage and suspends until
 * succeed, fail or stop reaches end, whose signal resumes the waiter. The first outcome stands:
 * later ones are ignored until start runs again.
 */
#include "link/open_stage.h"

#include <QMetaObject>

#include <coroutine>

namespace vantrel {

namespace {

class StageEnd
{
public:
    explicit StageEnd(OpenStage& stage) : stage_(stage) {}
    // A stage can end inside start or afterStart, before the signal has a listener; suspending
    // then would wait for ever.
    bool await_ready() const noexcept { return stage_.hasEnded(); }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        QObject::connect(
            &stage_, &OpenStage::ended, &stage_, [waiter] { waiter.resume(); },
            Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}

private:
    OpenStage& stage_;
};

} // namespace

void OpenStage::start()
{
    ended_ = false;
    failure_ = PortOpenFailure{};
    begin();
}

void OpenStage::stop()
{
    if (ended_)
        return;
    halt();
    fail(PortOpenFailure::Cause::Stopped);
}

void OpenStage::succeed()
{
    if (ended_)
        return;
    failure_ = PortOpenFailure{};
    end();
}

void OpenStage::fail(PortOpenFailure failure)
{
    if (ended_)
        return;
    failure_ = std::move(failure);
    end();
}

void OpenStage::fail(PortOpenFailure::Cause cause, const QString& systemText)
{
    PortOpenFailure failure;
    failure.cause = cause;
    failure.systemText = systemText;
    fail(std::move(failure));
}

void OpenStage::whileRunning(QMetaObject::Connection connection)
{
    runningConnections_.push_back(std::move(connection));
}

void OpenStage::end()
{
    if (ended_)
        return;
    ended_ = true;
    for (const QMetaObject::Connection& connection : runningConnections_)
        QObject::disconnect(connection);
    runningConnections_.clear();
    // Last, because the waiter resumes inside this emit and must already find the outcome set and
    // the connections gone.
    emit ended();
}

QCoro::Task<bool> runStage(OpenStage& stage, std::function<void()> afterStart)
{
    stage.start();
    if (afterStart && !stage.hasEnded())
        afterStart();
    co_await StageEnd(stage);
    co_return stage.succeeded();
}

void EventLoopHop::await_suspend(std::coroutine_handle<> waiter)
{
    // Queued, so the waiter resumes after the current signal's handlers return; if the context is
    // destroyed first, it is not resumed.
    QMetaObject::invokeMethod(
        &context_, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace vantrel
