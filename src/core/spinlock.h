#pragma once
// A short-hold lock for the loop state and the RC elements. Every holder only
// copies a handful of fields, so spinning briefly beats a futex round trip on
// the timer thread. After a short spin the waiter sleeps instead of yielding:
// the timer thread may run at real-time priority, where a yield would not let
// a preempted holder on the same core run again.
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corvelan {

class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    // Any thread; never allocates.
    void lock() noexcept {
        for (int tries = 0; flag_.exchange(true, std::memory_order_acquire);) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++tries > 200) {
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                } else {
                    Pause();
                }
            }
        }
    }
    void unlock() noexcept { flag_.store(false, std::memory_order_release); }

private:
    static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
    std::atomic<bool> flag_{false};
};

}  // namespace corvelan
