#pragma once
// The cores this process may run on: its affinity mask, as taskset, a
// container or a batch system's allotment narrows it, not every core of the
// machine. Header-only, so that the movie module, which links none of the
// program's code, counts them the same way.
#include <sched.h>

#include <thread>

namespace platform {

// At least 1; the processor's hardware threads where the mask cannot be
// read.
inline int allowed_cores() {
#ifdef VOLIBEX_ONE_THREAD
    return 1;  // a build without threads (the web page's), whose C library reads no affinity
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
#endif
}

}  // namespace platform
