/*
 * Plays a schedule of orders into the loop and, when asked, cuts the run into measured segments.
 * Two indices walk the same list: nextApply_ passes the orders as they are written at the end of a
 * tick, and nextSeen_ follows on the next tick, when the analyzer is told. Entries must stand in
 * tick order, since only the one at nextApply_ is compared with the tick. Arm comes before the
 * ticks and TakeSegments after them.
 */
#include "run/player.h"

#include <mutex>

namespace corvelan::run {

void RunPlayer::Arm(Schedule schedule, std::uint64_t runTicks, ControlLoop& loop, bool measure) {
    armed_.store(false, std::memory_order_release);
    schedule_ = std::move(schedule);
    runTicks_ = runTicks;
    loop_ = &loop;
    if (measure) {
        analyzer_.emplace(loop.HRTimer.Interval, loop.DeltaT, 0.0);
    } else {
        analyzer_.reset();
    }
    {
        std::lock_guard guard(lock_);
        ended_.clear();
        // One place per order and one for the last segment: 3 orders need at most 4.
        ended_.reserve(measure ? schedule_.size() + 1 : 0);
    }
    closedSeen_ = 0;
    nextApply_ = 0;
    nextSeen_ = 0;
    request_ = 0;
    ticksRun_.store(0, std::memory_order_relaxed);
    while (nextApply_ < schedule_.size() && schedule_[nextApply_].tick == 0) Apply(schedule_[nextApply_++]);
    applied_.store(nextApply_, std::memory_order_release);
    // Last, and with release: a tick that reads true also sees the schedule, analyzer and counters
    // set above.
    armed_.store(true, std::memory_order_release);
}

void RunPlayer::OnLoopTick(const TickRecord& r) noexcept {
    if (next_ != nullptr) next_->OnLoopTick(r);
    if (!armed_.load(std::memory_order_acquire)) return;
    const std::uint64_t k = r.k;
    // The few ticks between the run's end and the window's stop are not the run's.
    if (k > runTicks_) return;

    if (analyzer_) {
        // The first tick that sees an order opens its segment and ends the
        // one before; the analyzer keeps a load on a step's tick in the step's.
        for (; nextSeen_ < nextApply_ && schedule_[nextSeen_].tick < k; ++nextSeen_) {
            // An order of tick 5 is written at the end of tick 5 and gets here at k = 6, where its
            // segment starts. A mode order is passed over and opens none.
            const RunEntry& e = schedule_[nextSeen_];
            if (e.kind == RunEntry::Kind::Setpoint) {
                request_ = e.value;
                analyzer_->Request(k, e.value);
            } else if (e.kind == RunEntry::Kind::Load) {
                analyzer_->Load(k, request_);
            }
            if (analyzer_->ClosedTotal() != closedSeen_) {
                closedSeen_ = analyzer_->ClosedTotal();
                Keep(analyzer_->Closed().back());
            }
        }
        analyzer_->Observe(k, r.sp, r.pv, r.out, r.measNoise, r.manual);
        // No later order closes the last segment, so it is kept while still open, after Observe
        // has added the final tick.
        if (k == runTicks_ && analyzer_->HasSegment()) Keep(analyzer_->Current());
    }

    // Written now, seen by tick k + 1: the schedule keeps the loop's own count.
    const std::size_t before = nextApply_;
    while (nextApply_ < schedule_.size() && schedule_[nextApply_].tick == k) Apply(schedule_[nextApply_++]);
    if (nextApply_ != before) applied_.store(nextApply_, std::memory_order_release);
    ticksRun_.store(k, std::memory_order_release);
}

void RunPlayer::Keep(const analysis::SegmentMetrics& m) noexcept {
    std::lock_guard guard(lock_);
    if (ended_.size() < ended_.capacity()) ended_.push_back(m);  // never reallocates
}

analysis::SegmentMetrics RunPlayer::Segment(std::size_t index) const noexcept {
    std::lock_guard guard(lock_);
    return index < ended_.size() ? ended_[index] : analysis::SegmentMetrics{};
}

std::size_t RunPlayer::SegmentsEnded() const noexcept {
    std::lock_guard guard(lock_);
    return ended_.size();
}

std::vector<analysis::SegmentMetrics> RunPlayer::TakeSegments() {
    std::lock_guard guard(lock_);
    // The move leaves ended_ empty: Segment then gives empty metrics, until another run is armed
    // and measured.
    return std::move(ended_);
}

void RunPlayer::Apply(const RunEntry& e) noexcept {
    switch (e.kind) {
        case RunEntry::Kind::Setpoint:
            if (TCapac* limiter = loop_->SetpointLimiter()) limiter->SetLevel(e.value);
            break;
        case RunEntry::Kind::Mode:
            loop_->SetAuto(e.autoMode);
            break;
        case RunEntry::Kind::Load:
            if (TPlant* plant = loop_->Plant()) plant->SetLoad(e.value);
            break;
    }
}

}  // namespace corvelan::run
