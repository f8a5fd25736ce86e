// Linked into the test programs of thread-sanitizer builds only.
//
// QProcess (Qt 6.4 on Linux) starts a program with clone(CLONE_VM | CLONE_VFORK): until it
// execs, the child runs in the parent's memory and on the starting thread's sanitizer
// state. The sanitizer's clone interceptor takes every such child for a fork and does its
// fork bookkeeping in it, on that shared state, on top of the parent's own: from the first
// program a test starts, the test's main thread would go unseen, its reads and writes and
// its locks alike, and a write another thread makes under a lock the main thread let go
// would read as a race with the main thread's last write from before. Starting the child
// as a plain fork (Qt's own way where it cannot use vfork) gives the child its own copy
// of that state, and the parent keeps being checked.
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

namespace {

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFunction sanitizerClone()
{
    static const auto next = reinterpret_cast<CloneFunction>(::dlsym(RTLD_NEXT, "clone"));
    return next;
}

} // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    constexpr int kVfork = CLONE_VM | CLONE_VFORK;
    if ((flags & kVfork) == kVfork && !(flags & CLONE_THREAD))
        flags &= ~kVfork;
    return sanitizerClone()(fn, stack, flags, arg, parentTid, tls, childTid);
}
