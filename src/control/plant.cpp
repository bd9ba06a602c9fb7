/*
 * Simulates the process as a chain of lag stages whose state and settings share one lock. SetInput
 * turns an output into the first stage's target; the next Step moves the stages, then returns the
 * last level, with any measurement noise, beside the raw input. Step holds the lock throughout, so
 * a setting cannot change halfway along the chain. A new gain or load waits for the next SetInput,
 * while the other settings act from the next Step.
 */
#include "plant.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "core/capacitor.h"
#include "core/looprate.h"
#include "core/random.h"

namespace corvelan {

double TPlant::GetLevel() const noexcept {
    std::lock_guard guard(lock_);
    return level_[static_cast<std::size_t>(stages_ - 1)];
}

void TPlant::SetLevel(double value) noexcept {
    std::lock_guard guard(lock_);
    request_ = value;
    input_ = value;
}

double TPlant::GetRequestedLevel() const noexcept {
    std::lock_guard guard(lock_);
    return request_;
}

double TPlant::GetNoise() const noexcept {
    std::lock_guard guard(lock_);
    return noise_;
}

void TPlant::SetNoise(double value) noexcept {
    std::lock_guard guard(lock_);
    noise_ = value;
}

double TPlant::GetK() const noexcept {
    std::lock_guard guard(lock_);
    return k_;
}

void TPlant::SetK(double value) noexcept {
    std::lock_guard guard(lock_);
    k_ = value;
}

std::uint32_t TPlant::MeasureThau() const noexcept { return MeasureThauOfK(GetK()); }

int TPlant::GetStages() const noexcept {
    std::lock_guard guard(lock_);
    return stages_;
}

bool TPlant::SetStages(int stages) noexcept {
    if (stages < 1 || stages > MaxStages) return false;
    std::lock_guard guard(lock_);
    // Ascending order lets the copy cascade: going from one stage at 40 to three sets the second
    // to 40, then the third from the second.
    for (int i = stages_; i < stages; ++i) level_[static_cast<std::size_t>(i)] = level_[static_cast<std::size_t>(i - 1)];
    // A dropped stage keeps no level: a later rise starts from the new last.
    for (int i = stages; i < MaxStages; ++i) level_[static_cast<std::size_t>(i)] = 0.0;
    stages_ = stages;
    return true;
}

double TPlant::GetGain() const noexcept {
    std::lock_guard guard(lock_);
    return gain_;
}

bool TPlant::SetGain(double gain) noexcept {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(gain >= MinGain && gain <= MaxGain)) return false;
    std::lock_guard guard(lock_);
    gain_ = gain;
    return true;
}

double TPlant::GetLoad() const noexcept {
    std::lock_guard guard(lock_);
    return load_;
}

bool TPlant::SetLoad(double load) noexcept {
    if (!(load >= -MaxLoad && load <= MaxLoad)) return false;
    std::lock_guard guard(lock_);
    load_ = load;
    return true;
}

double TPlant::GetMeasNoise() const noexcept {
    std::lock_guard guard(lock_);
    return measNoise_;
}

bool TPlant::SetMeasNoise(double sigma) noexcept {
    if (!(sigma >= 0 && sigma <= MaxMeasNoise)) return false;
    std::lock_guard guard(lock_);
    measNoise_ = sigma;
    return true;
}

double TPlant::GetStageLevel(int i) const noexcept {
    std::lock_guard guard(lock_);
    if (i < 0 || i >= stages_) return 0.0;
    return level_[static_cast<std::size_t>(i)];
}

PlantStepResult TPlant::Step() noexcept {
    std::lock_guard guard(lock_);
    const int last = stages_ - 1;
    const double k = k_;
    // Last to first, so each stage heads for the level the one before it held
    // before this step. The element's own update: its draw (scaled by the
    // process noise on the measured stage only), the clamp, the lag step.
    for (int i = last; i >= 0; --i) {
        const std::size_t s = static_cast<std::size_t>(i);
        const double r = i == 0 ? request_ : level_[s - 1];
        const double n = i == last ? noise_ : 0.0;
        // Drawn even where n is 0, so changing the process noise does not shift the random
        // sequence.
        const double u = RandomUniform();
        double a = level_[s] + (u - 0.5) * n / LoopFreq;
        if (a > 100.0) {
            a = 100.0;
        } else if (a < 0.0) {
            a = 0.0;
        }
        level_[s] = ElementLagStep(a, r, k);
    }
    double pv = level_[static_cast<std::size_t>(last)];
    // Without measurement noise no draw is taken, which leaves the sequence to the stages alone.
    // The noise goes into pv only: the stored level stays undisturbed, and pv is not clamped, so
    // it can fall outside 0 to 100.
    if (measNoise_ > 0) {
        // Box-Muller; 1 - u1 keeps the logarithm finite.
        const double u1 = RandomUniform();
        const double u2 = RandomUniform();
        pv += measNoise_ * std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }
    return PlantStepResult{pv, input_, measNoise_};
}

double TPlant::SetInput(double input) noexcept {
    std::lock_guard guard(lock_);
    input_ = input;
    // With gain 2, input 30 and load 10 the target is 80, while input_ keeps the 30 that the next
    // Step reports.
    request_ = gain_ * (input + load_);
    return load_;
}

}  // namespace corvelan
