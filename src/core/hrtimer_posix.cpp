// The periodic timer on POSIX: CLOCK_MONOTONIC and clock_nanosleep to
// absolute deadlines, with fine timer slack and real-time priority when the
// system grants them.
#include "core/hrtimer_platform.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>
#include <cerrno>
#endif

namespace corvelan::detail {

Ns MonotonicNs() noexcept {
#if defined(__linux__)
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Ns>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

// Asks for fine timer slack and real-time priority; quietly keeps what the
// system grants.
TimerWait::TimerWait() noexcept {
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 40);
    realtime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
#endif
}

TimerWait::~TimerWait() = default;

void TimerWait::SleepUntil(Ns deadline) noexcept {
#if defined(__linux__)
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
#endif
}

}  // namespace corvelan::detail
