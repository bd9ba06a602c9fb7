/*
 * Keeps output and pv in fixed arrays that one thread fills while another reads. Start raises the
 * record number, OnLoopTick restarts filling when it sees a new one, and Published accepts only a
 * count that carries the number last started.
 */
#include "run/steprecorder.h"

namespace corvelan::run {

StepRecorder::StepRecorder(TickObserver* next, std::size_t capacity)
    : next_(next),
      capacity_(capacity),
      out_(std::make_unique_for_overwrite<double[]>(capacity)),
      pv_(std::make_unique_for_overwrite<double[]>(capacity)) {}

void StepRecorder::OnLoopTick(const TickRecord& r) noexcept {
    if (r.k == 1) hasLast_ = false;  // a new run: the last run's tick is no steady state of this one
    // The flag before the number: a record seen started has its number seen.
    if (recording_.load(std::memory_order_acquire)) {
        const std::uint32_t gen = requested_.load(std::memory_order_acquire);
        if (gen != seen_) {
            seen_ = gen;
            count_ = 0;
            // Puts the previous tick first; it is not published until the store below, so with
            // room for more the first count seen is 2.
            if (hasLast_ && capacity_ > 0) {
                out_[0] = lastOut_;
                pv_[0] = lastPv_;
                count_ = 1;
            }
        }
        if (count_ < capacity_) {
            out_[count_] = r.out;
            pv_[count_] = r.pv;
            ++count_;
            // Stored after the samples, so whoever acquires the count sees them too.
            published_.store(std::uint64_t{gen} << 32 | count_, std::memory_order_release);
        }
    }
    lastOut_ = r.out;
    lastPv_ = r.pv;
    hasLast_ = true;
    if (next_ != nullptr) next_->OnLoopTick(r);
}

void StepRecorder::Start() noexcept {
    ++started_;
    requested_.store(started_, std::memory_order_release);
    recording_.store(true, std::memory_order_release);
}

std::size_t StepRecorder::Published() const noexcept {
    const std::uint64_t published = published_.load(std::memory_order_acquire);
    // Until the new record's first sample, the old number is still there and the count reads 0.
    return (published >> 32) == started_ ? static_cast<std::size_t>(published & 0xFFFFFFFFu) : 0;
}

std::size_t StepRecorder::Copy(std::vector<double>& out, std::vector<double>& pv) const {
    const std::size_t n = Published();
    out.assign(out_.get(), out_.get() + n);
    pv.assign(pv_.get(), pv_.get() + n);
    return n;
}

}  // namespace corvelan::run
