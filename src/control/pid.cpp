#include "pid.h"

#include "core/formats.h"

namespace corvelan {

bool ValidPidOptions(const PidOptions& o) noexcept {
    return (o.DOn == DerivativeOn::Error || o.DOn == DerivativeOn::Measurement) && o.FilterMs <= MaxPidTimeMs &&
           o.SpWeight >= 0 && o.SpWeight <= 1 &&
           (o.Windup == AntiWindup::None || o.Windup == AntiWindup::Conditional ||
            o.Windup == AntiWindup::BackCalculation) &&
           o.TrackingMs <= MaxPidTimeMs;
}

// Every formula runs left to right as written, one rounding per operation:
// with the default options these are the plain law's operations in its order.
PidStepResult PidStep(const PidGains& g, const PidOptions& o, const PidMemory& m, double sp, double pv,
                      double lastOut, double dt) noexcept {
    const double kp = g.Kp, ki = g.Ki, kd = g.Kd;
    PidStepResult r;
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

    r.Saturated = u > 100 || u < 0;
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

    r.Memory = PidMemory{integral, errCurBak, pv, dFilt, false};
    r.E = e;
    r.ErrPro = ep;
    r.ErrDer = derivative;
    r.U = u;
    r.Out = out;
    return r;
}

double IntegralAfterApply(bool bumpless, double errInt, double oldKi, double newKi) noexcept {
    if (!bumpless || newKi == 0) return 0.0;
    return errInt * oldKi / newKi;
}

std::string DescribeControllerForm(const PidOptions& o, std::string_view decimalSeparator) {
    std::string text;
    const auto add = [&text](std::string_view part) {
        if (!text.empty()) text += ", ";
        text += part;
    };
    if (o.DOn == DerivativeOn::Measurement) add("derivada sobre la medida");
    if (o.FilterMs != 0) add("Tf " + std::to_string(o.FilterMs) + " ms");
    if (o.SpWeight != 1) add("b " + FormatFixed(o.SpWeight, 1, 5, decimalSeparator));
    if (o.Windup == AntiWindup::Conditional) add("integración condicional");
    if (o.Windup == AntiWindup::BackCalculation) {
        add(o.TrackingMs != 0 ? "retrocálculo Tseg " + std::to_string(o.TrackingMs) + " ms"
                              : std::string("retrocálculo Tseg = Kp/Ki"));
    }
    if (o.Bumpless) add("sin salto");
    return text;
}

std::string DescribeControllerForm(const PidOptions& options) {
    return DescribeControllerForm(options, GetFormatSettings().DecimalSeparator);
}

}  // namespace corvelan
