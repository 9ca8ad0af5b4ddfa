#pragma once
// A std::chrono clock that counts the CPU time of the calling thread (user and
// system). On a machine shared with other jobs, wall time swings with their
// load; the time a thread actually ran measures the work itself, so the two
// sides of a ratio are compared fairly.

#include <time.h>

#include <chrono>

namespace kesta_bench {

struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};

}  // namespace kesta_bench
