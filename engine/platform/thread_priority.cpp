// The calling thread's name and priority, on pthreads, sched_setscheduler limits and per-thread nice
// values (Linux keeps a nice value per thread). Nothing here asks for a privilege the program lacks.
#include "engine/platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
int64_t g_RtprioOverride = -1, g_NiceOverride = -1;

// The soft limit, or the override; RLIM_INFINITY for no limit.
rlim_t Limit(int resource, int64_t override) {
    if (override >= 0) return (rlim_t)override;
    rlimit l = {};
    return getrlimit(resource, &l) == 0 ? l.rlim_cur : 0;
}
}  // namespace

void PlatformSetThreadLimitsOverride(int64_t rtprio, int64_t nice) {
    g_RtprioOverride = rtprio;
    g_NiceOverride = nice;
}

int PlatformRaiseThreadPriority(const char* name) {
    if (name) {
        char shortName[16] = {};
        strncpy(shortName, name, sizeof(shortName) - 1);
        pthread_setname_np(pthread_self(), shortName);
    }
    // Real time, when the limits grant it: the highest priority they allow.
    const rlim_t rt = Limit(RLIMIT_RTPRIO, g_RtprioOverride);
    if (rt > 0) {
        const int highest = sched_get_priority_max(SCHED_RR);
        sched_param p = {};
        p.sched_priority = rt == RLIM_INFINITY || rt > (rlim_t)highest ? highest : (int)rt;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0) return 2;
    }
    // Otherwise the lowest nice value the limit allows (RLIMIT_NICE n allows 20 - n), when below the present one.
    const rlim_t niceLimit = Limit(RLIMIT_NICE, g_NiceOverride);
    if (niceLimit == 0) return 0;
    const int lowest = niceLimit == RLIM_INFINITY || niceLimit > 40 ? -20 : 20 - (int)niceLimit;
    const pid_t tid = (pid_t)syscall(SYS_gettid);
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, (id_t)tid);
    if (errno != 0 || lowest >= now) return 0;
    return setpriority(PRIO_PROCESS, (id_t)tid, lowest) == 0 ? 1 : 0;
}
