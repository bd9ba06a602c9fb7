#pragma once
// A short-hold lock for the loop state and the RC elements. Every holder only
// copies a handful of fields, so spinning briefly beats a futex round trip on
// the timer thread; after a few hundred tries it yields, so a preempted holder
// is not starved by the waiter.
#include <atomic>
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
        for (int tries = 0; flag_.exchange(true, std::memory_order_acquire); ++tries) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++tries > 256) {
                    std::this_thread::yield();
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
