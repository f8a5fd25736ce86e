#include "cli/run/process_setup.h"

#include <csignal>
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

} // namespace vantrel::cli
