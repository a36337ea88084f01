#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

bool raiseToMaximumPriority(std::thread& thread) {
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(thread.native_handle(), &policy, &parameters) != 0) {
        return false;
    }
    const int maximum = sched_get_priority_max(policy);
    if (maximum < 0) {
        return false;
    }
    parameters.sched_priority = maximum;
    return pthread_setschedparam(thread.native_handle(), policy, &parameters) == 0;
}

}  // namespace platform
