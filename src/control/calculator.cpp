#include "calculator.h"

#include <cmath>

#include "core/formats.h"
#include "tuning.h"

namespace corvelan {
namespace {

// The largest time a tuning box takes: its text is a signed 32-bit integer.
constexpr double kMaxTimeMs = 2147483647.0;

// Round to the nearest integer, ties to even (the default rounding mode).
bool RoundTime(double ms, std::uint32_t& out) noexcept {
    const double r = std::nearbyint(ms);
    if (!(r >= 0.0 && r <= kMaxTimeMs)) return false;
    out = static_cast<std::uint32_t>(r);
    return true;
}

}  // namespace

bool ZnCompute(ZnControllerType type, double ku, double puMs, ZnSettings& out) noexcept {
    if (!(puMs >= 0.0)) return false;
    ZnSettings s;
    switch (type) {
        case ZnControllerType::P:
            s.Kp = 0.5 * ku;
            break;
        case ZnControllerType::PI:
            if (!RoundTime(0.83 * puMs, s.TI)) return false;
            s.Kp = 0.45 * ku;
            break;
        case ZnControllerType::PID:
            if (!RoundTime(0.5 * puMs, s.TI) || !RoundTime(0.125 * puMs, s.TD)) return false;
            s.Kp = 0.588 * ku;
            break;
    }
    out = s;
    return true;
}

std::optional<std::string> ZnCalculate(std::string_view kuText, std::string_view puText, ZnControllerType type,
                                       ZnSettings& out) {
    double ku = 0;
    double pu = 0;
    if (auto error = ParseGainText(kuText, ku)) return error;
    if (auto error = ParseGainText(puText, pu)) return error;
    if (pu < 0) return "'" + std::string(puText) + "' no es un período válido: escriba 0 ms o más";
    ZnSettings zn;
    if (!ZnCompute(type, ku, pu, zn)) {
        return "'" + std::string(puText) + "' es un período demasiado largo: TI y TD no pueden pasar de 2147483647 ms";
    }
    // "Utilizar" applies Kp through the text of its box and the gains derived
    // from it; a result that cannot be applied is refused here already.
    std::optional<GainFault> fault;
    double kp = 0;
    if (ParseGainText(FormatF5(zn.Kp), kp)) {
        fault = GainFault{"Kp", GainFault::Kind::NoReadBack};
    } else {
        const DerivedGains g = DeriveGains(kp, zn.TI, zn.TD);
        fault = FindGainFault(kp, g.Ki, g.Kd);
    }
    if (fault) {
        return "Ku '" + std::string(kuText) + "' y Pu '" + std::string(puText) + "' dan una ganancia " + fault->gain +
               " fuera de rango: " + GainFaultReason(fault->kind);
    }
    out = zn;
    return std::nullopt;
}

}  // namespace corvelan
