#include "cli/run/process_setup.h"

#include <csignal>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace vantrel::cli {

void ignoreClosedPipes()
{
#ifndef _WIN32
    ::signal(SIGPIPE, SIG_IGN);
#endif
}

void raiseOpenFilesLimit()
{
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Refused (a hard limit the kernel will not grant, as on macOS): the soft one stays.
    ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

void growThreadHeapsInLargeSteps()
{
#if defined(__GLIBC__)
    // Steps of 16 MiB (the default is 128 KiB) in address space: pages are taken only as
    // they are used.
    constexpr int kHeapStep = 16 * 1024 * 1024;
    constexpr int kKeptBeforeTrimming = 64 * 1024 * 1024;
    ::mallopt(M_TOP_PAD, kHeapStep);
    ::mallopt(M_TRIM_THRESHOLD, kKeptBeforeTrimming);
#endif
}

} // namespace vantrel::cli
