#pragma once
// The step test's record: the output (before the dead time) and pv of every
// tick from the tick before the record was asked for (none before a run's
// first tick), handed on to the next observer. Lock-free: the timer thread
// writes samples and publishes their count with the record's number; the
// reader sees what was published.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "control/loop.h"

namespace corvelan::run {

class StepRecorder final : public TickObserver {
public:
    // 300 s of 10 ms ticks: the window's record.
    static constexpr std::size_t kWindowCapacity = 30000;

    // Holds at most capacity samples; later ones are not kept.
    explicit StepRecorder(TickObserver* next = nullptr, std::size_t capacity = kWindowCapacity);
    std::size_t Capacity() const noexcept { return capacity_; }

    // Timer thread; never waits or allocates.
    void OnLoopTick(const TickRecord& record) noexcept override;
    // A new record from the next tick on. Not while another thread reads.
    void Start() noexcept;
    void Stop() noexcept { recording_.store(false, std::memory_order_release); }
    bool Recording() const noexcept { return recording_.load(std::memory_order_acquire); }
    // The samples published so far of the record last started: copied, or
    // seen in place (valid until the next Start).
    std::size_t Copy(std::vector<double>& out, std::vector<double>& pv) const;
    std::span<const double> Out() const noexcept { return {out_.get(), Published()}; }
    std::span<const double> Pv() const noexcept { return {pv_.get(), Published()}; }

private:
    std::size_t Published() const noexcept;

    TickObserver* next_;
    std::size_t capacity_;
    std::unique_ptr<double[]> out_, pv_;
    std::uint32_t started_ = 0;  // the starting thread: the last record asked for
    std::atomic<std::uint32_t> requested_{0};
    std::atomic<bool> recording_{false};
    std::atomic<std::uint64_t> published_{0};  // record number << 32 | samples
    // Timer thread.
    std::uint32_t seen_ = 0;
    std::size_t count_ = 0;
    double lastOut_ = 0, lastPv_ = 0;
    bool hasLast_ = false;
};

}  // namespace corvelan::run
