#include "thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace flashwell {

void raise_thread_priority() {
    // On Linux a nice value set for a thread id applies to that thread alone.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    for (int nice = -20; nice < now; ++nice) {
        if (::setpriority(PRIO_PROCESS, thread, nice) == 0) return;
    }
}

}  // namespace flashwell
