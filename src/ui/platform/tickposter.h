#pragma once
// The tick's notification from the timer thread to the window thread. Every
// tick's trend code goes into a fixed single-producer, single-consumer ring;
// the window thread is woken only when display work is due (the message that
// completes a group of four) or when the ring fills past a high-water mark.
// A wake-up per tick would cost far more than the window's own work: each one
// is a cross-core interrupt and a trip through the event loop.
#include <atomic>
#include <cstdint>

#include "control/loop.h"

// The wake-up travels through an eventfd on Linux, a pipe on other Unix
// systems; elsewhere the window thread polls the ring.
#if defined(__unix__) || defined(__APPLE__)
#define CORVELAN_TICK_FD 1
#else
#define CORVELAN_TICK_FD 0
#endif

namespace corvelan::ui {

class LoopTickPoster final : public TickSink {
public:
    static constexpr std::uint32_t kRingSize = 4096;  // codes; a power of two
    static constexpr std::uint32_t kGroup = 4;        // messages per display update
    static constexpr std::uint32_t kHighWater = 256;  // queued codes that wake the window anyway

    LoopTickPoster();
    ~LoopTickPoster();
    LoopTickPoster(const LoopTickPoster&) = delete;
    LoopTickPoster& operator=(const LoopTickPoster&) = delete;

    // Timer thread: queues one code; never waits, never allocates. A full
    // ring drops the code (counted): the window is hopelessly behind.
    void PostLoopTick(int trend) noexcept override;

    // The descriptor that becomes readable on a wake-up; -1 when the window
    // thread must poll instead.
    int WakeFd() const noexcept { return fds_[0]; }
    // Window thread, while no tick runs: the window's display divider, so
    // that the wake-up lands on the message that does the display work.
    void SetPhase(std::uint32_t divider) noexcept { group_ = divider % kGroup; }
    // Window thread: takes the pending wake-up signal.
    void AcknowledgeWake() noexcept;
    // Window thread: moves up to max queued codes into trends, oldest first.
    int Drain(int* trends, int max) noexcept;

    // Figures for the CPU measurement; any thread, approximate while running.
    std::uint64_t Posted() const noexcept { return posted_.load(std::memory_order_relaxed); }
    std::uint64_t Wakeups() const noexcept { return wakeups_.load(std::memory_order_relaxed); }
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    // Time of the last wake-up on the SteadyNs clock; 0 before one.
    std::int64_t LastWakeNs() const noexcept { return lastWakeNs_.load(std::memory_order_acquire); }
    // The clock of LastWakeNs: steady_clock, in nanoseconds.
    static std::int64_t SteadyNs() noexcept;

private:
    void Wake() noexcept;

    int fds_[2] = {-1, -1};  // read end, write end (the same eventfd twice on Linux)
    std::uint8_t ring_[kRingSize] = {};
    std::atomic<std::uint32_t> head_{0};  // next write; timer thread
    std::atomic<std::uint32_t> tail_{0};  // next read; window thread
    std::uint32_t group_ = 0;             // timer thread during a run
    std::atomic<std::uint64_t> posted_{0}, wakeups_{0}, dropped_{0};
    std::atomic<std::int64_t> lastWakeNs_{0};
};

}  // namespace corvelan::ui
