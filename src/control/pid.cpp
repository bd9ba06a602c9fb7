/*
 * Checks a set of controller options and carries the integral across a gain change, holding no
 * state.
 */
#include "pid.h"

namespace corvelan {

bool ValidPidOptions(const PidOptions& o) noexcept {
    return (o.DOn == DerivativeOn::Error || o.DOn == DerivativeOn::Measurement) && o.FilterMs <= MaxPidTimeMs &&
           o.SpWeight >= 0 && o.SpWeight <= 1 &&
           (o.Windup == AntiWindup::None || o.Windup == AntiWindup::Conditional ||
            o.Windup == AntiWindup::BackCalculation) &&
           o.TrackingMs <= MaxPidTimeMs;
}

// An integral of 50 with Ki going from 0.2 to 0.4 becomes 25.
double IntegralAfterApply(bool bumpless, double errInt, double oldKi, double newKi) noexcept {
    if (!bumpless || newKi == 0) return 0.0;
    return errInt * oldKi / newKi;
}

}  // namespace corvelan
