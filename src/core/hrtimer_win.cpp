// The periodic timer on Windows: QueryPerformanceCounter for the deadlines
// and a high-resolution waitable timer to sleep to them, with the system's
// timer period at 1 ms while the timer thread lives (Windows otherwise
// sleeps in steps of 15.6 ms) and the thread at time-critical priority.
#include "core/hrtimer_platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace corvelan::detail {
namespace {

std::int64_t CounterFrequency() noexcept {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    return frequency;
}

}  // namespace

Ns MonotonicNs() noexcept {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    const std::int64_t f = CounterFrequency();
    // Whole seconds and the rest apart, so the product cannot overflow.
    const std::int64_t count = c.QuadPart;
    return count / f * 1'000'000'000 + count % f * 1'000'000'000 / f;
}

TimerWait::TimerWait() noexcept {
    coarse_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    // The high-resolution timer needs Windows 10 1803; older systems (and
    // some emulators) refuse the flag and get the plain one.
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (handle_ == nullptr) handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    realtime_ = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

TimerWait::~TimerWait() {
    if (handle_ != nullptr) CloseHandle(handle_);
    if (coarse_) timeEndPeriod(1);
}

void TimerWait::SleepUntil(Ns deadline) noexcept {
    const Ns left = deadline - MonotonicNs();
    if (left <= 0) return;
    if (handle_ != nullptr) {
        // A negative due time is relative, in units of 100 ns.
        LARGE_INTEGER due{};
        due.QuadPart = -((left + 99) / 100);
        if (SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0) {
            return;
        }
    }
    Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
}

}  // namespace corvelan::detail
