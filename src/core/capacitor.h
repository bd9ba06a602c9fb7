#pragma once
// One simulated RC element: a discrete first-order lag in percent of full
// charge. Each element guards its own fields with its own lock; the lock is a
// leaf lock, held for one access or one step's arithmetic.
#include <cstdint>

#include "looprate.h"
#include "spinlock.h"

namespace corvelan {

// The element's lag step, shared by every element and the plant's stages:
// closes the fraction k of the gap, never passes the request when rising,
// snaps to 0 when falling, and keeps still inside the dead band.
inline double ElementLagStep(double a, double r, double k) noexcept {
    const double delta = k * (r - a);
    if (delta > LevelEpsilon) {
        const double next = a + delta;
        return r <= next ? r : next;
    }
    if (delta < -LevelEpsilon) {
        const double next = a + delta;
        return next <= LevelEpsilon ? 0.0 : next;
    }
    return a;
}

// Time constant in ms an element of this K shows (5 ms per counted 10 ms
// step to 86.5 %); 0 for a K too small to leave the dead band.
std::uint32_t MeasureThauOfK(double k) noexcept;

class TCapac {
public:
    TCapac() = default;
    virtual ~TCapac() = default;
    TCapac(const TCapac&) = delete;
    TCapac& operator=(const TCapac&) = delete;

    // Level reads the actual level and writes the requested level.
    double GetLevel() const noexcept;
    void SetLevel(double value) noexcept;
    double GetNoise() const noexcept;
    void SetNoise(double value) noexcept;
    double GetK() const noexcept;
    void SetK(double value) noexcept;
    // Written only before the element is first stepped, so no lock.
    void SetAutoDischarge(bool value) noexcept { FAutoDisch = value; }

    // Test and diagnostics: the requested level. Takes the lock.
    double GetRequestedLevel() const noexcept;

    // One simulation step. Timer thread; draws one random number.
    void Update() noexcept { UpdateAndGetLevel(); }
    // Update, then the actual level it produced, in one hold of the lock.
    // Only the stepping thread changes the actual level, so this equals
    // Update() followed by GetLevel(); the tick uses it to save two locks.
    double UpdateAndGetLevel() noexcept {
        double requested;
        return UpdateAndGetLevel(requested);
    }
    // The same, also handing back the requested level as the step left it,
    // so the tick learns it without a further hold of the lock.
    double UpdateAndGetLevel(double& requested) noexcept;

    // Time constant in ms that the current K gives (5 ms per counted 10 ms
    // step). Window thread; reads K under the lock, loops on locals.
    // Requires K large enough to reach 86.5 (13.5 x K > LevelEpsilon).
    std::uint32_t MeasureThau() const noexcept;

private:
    mutable SpinLock LoopLock;
    double FReqLevel = 0.0;
    double FActLevel = 0.0;
    double FNoiseLevel = 0.0;
    double FKprop = 0.01;
    bool FAutoDisch = false;
};

}  // namespace corvelan
