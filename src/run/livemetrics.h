#pragma once
// The step metrics of a running loop: fed by every tick on the timer thread,
// read at the display rate by the window. Set-point changes closer than
// 0.5 s merge into one segment, as a slider dragged by hand makes many.
#include <array>
#include <cstddef>

#include "analysis/step_metrics.h"
#include "control/loop.h"
#include "core/spinlock.h"

namespace corvelan::run {

class LiveStepMetrics final : public TickObserver {
public:
    static constexpr double kMergeMs = 500;
    static constexpr std::size_t kHistory = 5;  // finished segments the panel lists

    struct Snapshot {
        bool hasSegment = false;
        analysis::SegmentMetrics current;
        std::array<analysis::SegmentMetrics, kHistory> last{};  // newest first
        std::size_t lastCount = 0;
    };

    LiveStepMetrics(std::uint32_t intervalMs, double deltaT);

    // Window thread, while no tick runs: a new run starts with no segment and
    // the plant at startLevel; its first tick opens one when the request
    // differs from that level by a step (1 %) or more.
    void Reset(double startLevel = 0) noexcept;
    // Timer thread; O(1), no allocation; holds the lock for the update only.
    void OnLoopTick(const TickRecord& record) noexcept override;
    // Any thread: a copy of the open segment and the last finished ones.
    Snapshot Read() const noexcept;

private:
    mutable SpinLock lock_;
    analysis::StepAnalyzer analyzer_;
    double lastRequest_ = 0;
    double lastLoad_ = 0;
    double startLevel_ = 0;
    bool started_ = false;
};

}  // namespace corvelan::run
