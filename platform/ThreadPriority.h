#pragma once

#include <thread>

namespace platform {

// Raises the thread to the highest priority of its scheduling policy. Where the
// process may not (EPERM) the thread keeps its priority. True when it was set.
bool raiseToMaximumPriority(std::thread& thread);

}  // namespace platform
