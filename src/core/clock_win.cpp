// The system's clock on Windows: QueryPerformanceCounter at its own
// frequency for the stopwatch, and GetTickCount64 cut to 32 bits for the
// tick count (the loop reads it as a count that wraps).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/clock.h"

namespace corvelan {
namespace {

std::int64_t SysFrequency(void*) noexcept {
    LARGE_INTEGER f{};
    return QueryPerformanceFrequency(&f) ? static_cast<std::int64_t>(f.QuadPart) : 0;
}

std::int64_t SysCounter(void*) noexcept {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return static_cast<std::int64_t>(c.QuadPart);
}

std::uint32_t SysTickCount(void*) noexcept { return static_cast<std::uint32_t>(GetTickCount64()); }

const ClockSource kSystemClock{&SysFrequency, &SysCounter, &SysTickCount, nullptr};

}  // namespace

const ClockSource& SystemClock() noexcept { return kSystemClock; }

}  // namespace corvelan
