#pragma once
// The control law of an automatic tick as a pure function: gains, options,
// the controller's memory, set point and measurement in; the new memory, the
// terms and the output out. No locks, no clock, no allocation, so the tick
// and the tests call the same arithmetic. Qt-free.
//
// Every option's default is the plain parallel PID (derivative on the error,
// unfiltered, no set-point weight, integral bounded only by Ki * I <= 100,
// every restart from zero), and with all defaults the function gives the
// same bits as that law.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvelan {

enum class DerivativeOn : std::uint8_t { Error, Measurement };
enum class AntiWindup : std::uint8_t { None, Conditional, BackCalculation };

// The words that name a form: in an exercise file ([controlador], Spanish)
// and on corvelan-sim's line.
template <typename Form>
struct FormWord {
    Form form;
    std::string_view file, line;
};
inline constexpr FormWord<DerivativeOn> kDerivativeOnWords[] = {
    {DerivativeOn::Error, "error", "error"},
    {DerivativeOn::Measurement, "medida", "pv"},
};
inline constexpr FormWord<AntiWindup> kAntiWindupWords[] = {
    {AntiWindup::None, "ninguno", "none"},
    {AntiWindup::Conditional, "condicional", "conditional"},
    {AntiWindup::BackCalculation, "retrocalculo", "backcalc"},
};

// The longest filter and tracking times, ms.
inline constexpr std::uint32_t MaxPidTimeMs = 100000;

struct PidOptions {
    DerivativeOn DOn = DerivativeOn::Error;
    std::uint32_t FilterMs = 0;  // Tf, ms; 0: no filter
    double SpWeight = 1;         // b of the P term, 0..1
    AntiWindup Windup = AntiWindup::None;
    std::uint32_t TrackingMs = 0;  // Tt of back-calculation, ms; 0: Kp / Ki
    bool Bumpless = false;         // manual-to-automatic and "Aplicar" without a step

    bool operator==(const PidOptions&) const = default;
};

// True when every option lies in its range: FilterMs and TrackingMs at most
// MaxPidTimeMs, 0 <= SpWeight <= 1, and the enums named values.
bool ValidPidOptions(const PidOptions& options) noexcept;

struct PidGains {
    double Kp = 0;
    double Ki = 0;  // 1/s
    double Kd = 0;  // s
};

// What the controller carries from one tick to the next.
struct PidMemory {
    double ErrInt = 0;     // % s, the integral I
    double ErrCurBak = 0;  // %, the previous automatic tick's error
    double PvBak = 0;      // %, the previous tick's measurement (any tick)
    double DFilt = 0;      // % / s, the derivative filter's state
    bool FromManual = false;  // the previous tick was a manual one
};

struct PidStepResult {
    PidMemory Memory;  // FromManual cleared, PvBak the tick's pv
    double E = 0;      // sp - pv, for the period measurement
    double ErrPro = 0;  // b sp - pv; the P term is Kp * ErrPro
    double ErrDer = 0;  // the limited (and filtered) derivative; the D term is Kd * ErrDer
    double U = 0;       // the total, limited to +-100; the trend's input
    double Out = 0;     // U clamped to 0..100
    bool Saturated = false;  // the total lay outside 0..100, so Out is clamped
};

// One automatic tick. lastOut: the previous tick's output (what a bumpless
// start continues from); dt: the tick period in s. Any thread; pure. Inline:
// the tick's copies in and out would otherwise cost as much as the law.
inline PidStepResult PidStep(const PidGains& g, const PidOptions& o, const PidMemory& m, double sp, double pv,
                             double lastOut, double dt) noexcept {
    // Every formula runs left to right as written, one rounding per
    // operation: with the default options these are the plain law's
    // operations in its order.
    const double kp = g.Kp, ki = g.Ki, kd = g.Kd;
    const double e = sp - pv;
    // With b = 1, 1 * sp is sp itself, so ep is e bit for bit.
    const double ep = o.SpWeight * sp - pv;

    double integral = m.ErrInt;
    double errCurBak = m.ErrCurBak;
    double dFilt = m.DFilt;
    if (o.Bumpless && m.FromManual) {
        // The integral that makes this tick's total continue the manual output.
        errCurBak = e;
        dFilt = 0;
        integral = ki != 0 ? (lastOut - kp * ep) / ki : 0.0;
    }

    double candidate = integral + e * dt;
    if (ki * candidate > 100) {
        candidate = 100 / ki;
    } else if (ki * candidate < -100) {
        candidate = -100 / ki;
    }

    double derivative = o.DOn == DerivativeOn::Error ? (e - errCurBak) / dt : -(pv - m.PvBak) / dt;
    if (o.FilterMs != 0) {
        dFilt = dFilt + (dt / (o.FilterMs / 1000.0 + dt)) * (derivative - dFilt);
        derivative = dFilt;
    }
    if (kd * derivative > 100) {
        derivative = 100 / kd;
    } else if (kd * derivative < -100) {
        derivative = -100 / kd;
    }
    errCurBak = e;

    const double uc = kp * ep + ki * candidate + kd * derivative;
    double u = uc;
    if (o.Windup == AntiWindup::Conditional && ((uc > 100 && e > 0) || (uc < 0 && e < 0))) {
        // Saturated and the error pushing further: the integral stays.
        u = kp * ep + ki * integral + kd * derivative;
    } else {
        integral = candidate;
    }

    const bool saturated = u > 100 || u < 0;
    if (u > 100) {
        u = 100;
    } else if (u < -100) {
        u = -100;
    }
    double out = u;
    if (out > 100) out = 100;
    if (out < 0) out = 0;

    if (o.Windup == AntiWindup::BackCalculation && ki > 0) {
        const double tt = o.TrackingMs != 0 ? o.TrackingMs / 1000.0 : kp / ki;  // s
        // Unlimited afterwards: the tracking itself keeps Ki * I near the output.
        if (tt > 0) integral = integral + dt * (out - uc) / (ki * tt);
    }

    return PidStepResult{PidMemory{integral, errCurBak, pv, dFilt, false}, e, ep, derivative, u, out, saturated};
}

// The integral an "Aplicar" leaves: with bumpless changes the I term keeps
// its value under the new Ki (I * Ki(old) / Ki(new), 0 for a new Ki of 0);
// otherwise 0. Any thread; pure.
double IntegralAfterApply(bool bumpless, double errInt, double oldKi, double newKi) noexcept;

}  // namespace corvelan
