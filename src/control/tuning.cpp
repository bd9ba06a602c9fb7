/*
 * Turns the text of gain and time boxes into numbers, derives the integral and derivative gains,
 * and decides whether a set of three gains may reach the loop. Failures travel as an optional: an
 * empty one means success, a filled one carries the message or fault. The range check formats each
 * gain and feeds it back through the same parser that reads the boxes, so both follow the current
 * decimal separator.
 */
#include "tuning.h"

#include <cmath>

#include "core/formats.h"
#include "core/text.h"

namespace corvelan {

// Dividing by 1000.0 keeps fractions of a second: Kp 8, TI 400 and TD 100 give Ki 8 / 0.4 = 20 and
// Kd 8 * 0.1 = 0.8. TI 0 switches the integral off instead of dividing by zero. An overflow is not
// caught here but by FindGainFault.
DerivedGains DeriveGains(double kp, std::uint32_t tiMs, std::uint32_t tdMs) noexcept {
    DerivedGains g;
    g.Ki = tiMs != 0 ? kp / (tiMs / 1000.0) : 0.0;
    g.Kd = kp * (tdMs / 1000.0);
    return g;
}

std::optional<std::string> ParseGainText(std::string_view text, double& out) {
    double value = 0;
    // Parsing into a local keeps out unchanged when the text is refused.
    if (!ParseFloat(FixDecimalSeparator(TrimBlanks(text)), value)) {
        return "'" + std::string(text) + "' is not a valid floating point value";
    }
    out = value;
    return std::nullopt;
}

std::optional<std::string> ParseTimeText(std::string_view text, std::uint32_t& out) {
    std::int32_t value = 0;
    if (!ParseInt32(TrimBlanks(text), value)) return "'" + std::string(text) + "' is not a valid integer value";
    // The field holds unsigned milliseconds: a negative time would wrap into
    // a huge one, so it is refused.
    if (value < 0) return "'" + std::string(text) + "' no es un tiempo válido: escriba de 0 a 2147483647 ms";
    out = static_cast<std::uint32_t>(value);
    return std::nullopt;
}

std::optional<GainFault> FindGainFault(double kp, double ki, double kd) {
    const struct {
        const char* gain;
        double value;
    } gains[] = {{"Kp", kp}, {"Ki", ki}, {"Kd", kd}};
    // Two passes, so an unusable number outranks one that is merely too large: Kp 2e9 with an
    // infinite Ki reports Ki.
    for (const auto& g : gains) {
        // NaN must be tested first, because isfinite is false for it too.
        if (std::isnan(g.value)) return GainFault{g.gain, GainFault::Kind::NotANumber};
        if (!std::isfinite(g.value)) return GainFault{g.gain, GainFault::Kind::NotFinite};
        // "Aplicar" rewrites the box with this text; the next apply must be
        // able to read it (near the largest double it rounds up past it).
        double back = 0;
        // A filled optional means the parse failed, so true here is the fault.
        if (ParseGainText(FormatF5(g.value), back)) return GainFault{g.gain, GainFault::Kind::NoReadBack};
    }
    for (const auto& g : gains) {
        // The limit itself passes: 1e9 and -1e9 are both accepted.
        if (std::fabs(g.value) > kMaxGain) return GainFault{g.gain, GainFault::Kind::TooLarge};
    }
    return std::nullopt;
}

const char* GainFaultReason(GainFault::Kind kind) noexcept {
    switch (kind) {
        case GainFault::Kind::NotANumber:
            return "no es un número";
        case GainFault::Kind::NotFinite:
            return "no cabe en un número de coma flotante";
        case GainFault::Kind::NoReadBack:
            return "escrita en su casilla no se podría volver a leer";
        case GainFault::Kind::TooLarge:
            return "pasa de 1000000000 en valor absoluto (con tanta ganancia, el menor error ya lleva la salida de "
                   "0 a 100 %)";
    }
    return "";
}

std::optional<std::string> CheckGainSet(double kp, double ki, double kd) {
    const std::optional<GainFault> fault = FindGainFault(kp, ki, kd);
    if (!fault) return std::nullopt;
    return std::string("La ganancia ") + fault->gain + " se sale de rango: " + GainFaultReason(fault->kind);
}

}  // namespace corvelan
