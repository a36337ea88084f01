#pragma once
// Runs a body in a child process whose files may not grow past a limit. SIGXFSZ is ignored there,
// so a write beyond the limit fails with EFBIG instead of ending the process.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace qzx_test {

// The child's exit status: body's result (0..255), or -1 when the child did not exit normally.
template <typename Body>
int runWithFileSizeLimit(rlim_t limitBytes, Body&& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(200);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace qzx_test
