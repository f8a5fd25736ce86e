#pragma once
// Processor time used by the whole test process, user and system. A wait that polls instead
// of sleeping shows here even when its wall-clock time looks right.

#include <sys/resource.h>

namespace vantrel::testing {

inline double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace vantrel::testing
