// The system's clock on POSIX: the monotonic clock in nanoseconds, and the
// tick count in its milliseconds.
#include <chrono>

#include "core/clock.h"

namespace corvelan {
namespace {

std::int64_t SysFrequency(void*) noexcept { return 1'000'000'000; }

std::int64_t SysCounter(void*) noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint32_t SysTickCount(void*) noexcept {
    return static_cast<std::uint32_t>(SysCounter(nullptr) / 1'000'000);
}

const ClockSource kSystemClock{&SysFrequency, &SysCounter, &SysTickCount, nullptr};

}  // namespace

const ClockSource& SystemClock() noexcept { return kSystemClock; }

}  // namespace corvelan
