#pragma once
// What the periodic timer asks of the system: a monotonic clock and a sleep
// to an absolute deadline on it. One implementation per platform
// (hrtimer_posix.cpp, hrtimer_win.cpp), chosen by the build; the timer's
// thread, its catch-up and its figures are shared (hrtimer.cpp).
#include <cstdint>

namespace corvelan::detail {

using Ns = std::int64_t;

// Nanoseconds of the monotonic clock the timer's deadlines are on.
Ns MonotonicNs() noexcept;

// The timer thread's waiting: made on that thread when it starts, it tunes
// the thread (priority, the system's timer resolution) for its lifetime and
// sleeps to deadlines of MonotonicNs().
class TimerWait {
public:
    TimerWait() noexcept;
    ~TimerWait();
    TimerWait(const TimerWait&) = delete;
    TimerWait& operator=(const TimerWait&) = delete;

    // Whether the system granted real-time (or time-critical) scheduling.
    bool Realtime() const noexcept { return realtime_; }
    void SleepUntil(Ns deadline) noexcept;

private:
    bool realtime_ = false;
    void* handle_ = nullptr;  // the Windows waitable timer
    bool coarse_ = false;     // Windows: the timer period was raised and must be restored
};

}  // namespace corvelan::detail
