#pragma once
// Work handed to the thread of another object, run there by its event loop. Qt's event
// queue makes what the posting thread did before happen before the work, but under Qt
// Core's own locks, which the thread sanitizer cannot see: Qt is not built with it. Each
// hand-over would read to it as a race on every value the work carries. postToThread()
// tells the sanitizer of that order: a release on the receiving thread's QThread before
// the post, an acquire there as the work begins. The copy of the work into Qt's queued
// call comes after the release and is read before the acquire: the sanitizer leaves that
// copy's writes out. Without the sanitizer it is the plain queued call.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace vantrel {

template <typename Work> void postToThread(QObject* receiver, Work&& work)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(receiver->thread());
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    QMetaObject::invokeMethod(
        receiver,
        [work = std::forward<Work>(work)]() mutable {
            __tsan_acquire(QThread::currentThread());
            work();
        },
        Qt::QueuedConnection);
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#else
    QMetaObject::invokeMethod(receiver, std::forward<Work>(work), Qt::QueuedConnection);
#endif
}

} // namespace vantrel
