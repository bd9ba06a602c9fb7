#include "run/livemetrics.h"

#include <cmath>
#include <mutex>

namespace corvelan::run {

LiveStepMetrics::LiveStepMetrics(std::uint32_t intervalMs, double deltaT) : analyzer_(intervalMs, deltaT, kMergeMs) {}

void LiveStepMetrics::Reset(double startLevel) noexcept {
    std::lock_guard guard(lock_);
    analyzer_.Reset(startLevel);
    startLevel_ = startLevel;
    started_ = false;
}

void LiveStepMetrics::OnLoopTick(const TickRecord& r) noexcept {
    std::lock_guard guard(lock_);
    // The run's first tick opens a segment when its request is a step from
    // where the plant stands, as the simulator's default step at 0 does (a
    // request at the plant's level would list an empty "0.0 → 0.0"); later,
    // every change of the request opens one.
    if (!started_) {
        if (std::abs(r.request - startLevel_) >= 1.0) analyzer_.Request(r.k, r.request);
        lastRequest_ = r.request;
        // A load already on the plant at the start is the plant's state, not
        // a change.
        lastLoad_ = r.load;
        started_ = true;
    } else if (r.request != lastRequest_) {
        analyzer_.Request(r.k, r.request);
        lastRequest_ = r.request;
    }
    // A load applied or removed opens a segment of its own (on a step's tick,
    // the step's).
    if (r.load != lastLoad_) {
        analyzer_.Load(r.k, lastRequest_);
        lastLoad_ = r.load;
    }
    analyzer_.Observe(r.k, r.sp, r.pv, r.out, r.measNoise, r.manual);
}

LiveStepMetrics::Snapshot LiveStepMetrics::Read() const noexcept {
    Snapshot s;
    std::lock_guard guard(lock_);
    s.hasSegment = analyzer_.HasSegment();
    if (s.hasSegment) s.current = analyzer_.Current();
    const auto closed = analyzer_.Closed();
    s.lastCount = std::min(closed.size(), kHistory);
    for (std::size_t i = 0; i < s.lastCount; ++i) s.last[i] = closed[closed.size() - 1 - i];
    return s;
}

}  // namespace corvelan::run
