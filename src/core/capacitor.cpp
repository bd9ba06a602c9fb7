#include "capacitor.h"

#include <mutex>

#include "looprate.h"
#include "random.h"

namespace corvelan {
double TCapac::GetLevel() const noexcept {
    std::lock_guard guard(LoopLock);
    return FActLevel;
}

void TCapac::SetLevel(double value) noexcept {
    std::lock_guard guard(LoopLock);
    FReqLevel = value;
}

double TCapac::GetNoise() const noexcept {
    std::lock_guard guard(LoopLock);
    return FNoiseLevel;
}

void TCapac::SetNoise(double value) noexcept {
    std::lock_guard guard(LoopLock);
    FNoiseLevel = value;
}

double TCapac::GetK() const noexcept {
    std::lock_guard guard(LoopLock);
    return FKprop;
}

void TCapac::SetK(double value) noexcept {
    std::lock_guard guard(LoopLock);
    FKprop = value;
}

double TCapac::GetRequestedLevel() const noexcept {
    std::lock_guard guard(LoopLock);
    return FReqLevel;
}

double TCapac::UpdateAndGetLevel(double& requested) noexcept {
    std::lock_guard guard(LoopLock);
    double a = FActLevel;
    double r = FReqLevel;
    const double n = FNoiseLevel;
    const double k = FKprop;
    const bool d = FAutoDisch;

    // One draw on every step, also without noise, so a seeded run is the same
    // whatever the noise setting was earlier.
    const double u = RandomUniform();
    a = a + (u - 0.5) * n / LoopFreq;
    if (a > 100.0) {
        a = 100.0;
    } else if (a < 0.0) {
        a = 0.0;
    }
    a = ElementLagStep(a, r, k);
    if (d) {
        a = a - 0.005;
        r = r - 0.005;
    }
    FActLevel = a;
    if (d) FReqLevel = r;
    requested = r;
    return a;
}

std::uint32_t TCapac::MeasureThau() const noexcept { return MeasureThauOfK(GetK()); }

std::uint32_t MeasureThauOfK(double k) noexcept {
    double a = 0.0;
    const double r = 100.0;
    std::uint32_t count = 0;
    while (a <= 86.5) {
        const double next = ElementLagStep(a, r, k);
        // A K too small to move the level past the dead band would count for
        // ever; report 0 rather than hang the window.
        if (next == a) return 0;
        a = next;
        ++count;
    }
    return count * 10 / 2;
}

}  // namespace corvelan
