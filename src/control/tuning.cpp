#include "tuning.h"

#include "core/formats.h"

namespace corvelan {

DerivedGains DeriveGains(double kp, std::uint32_t tiMs, std::uint32_t tdMs) noexcept {
    DerivedGains g;
    g.Ki = tiMs != 0 ? kp / (tiMs / 1000.0) : 0.0;
    g.Kd = kp * (tdMs / 1000.0);
    return g;
}

std::optional<std::string> ParseGainText(std::string_view text, double& out) {
    double value = 0;
    if (!ParseFloat(FixDecimalSeparator(text), value)) {
        return "'" + std::string(text) + "' is not a valid floating point value";
    }
    out = value;
    return std::nullopt;
}

std::optional<std::string> ParseTimeText(std::string_view text, std::uint32_t& out) {
    std::int32_t value = 0;
    if (!ParseInt32(text, value)) return "'" + std::string(text) + "' is not a valid integer value";
    // The field holds unsigned milliseconds: a negative time would wrap into
    // a huge one, so it is refused.
    if (value < 0) return "'" + std::string(text) + "' is not a valid time: enter 0 to 2147483647 ms";
    out = static_cast<std::uint32_t>(value);
    return std::nullopt;
}

}  // namespace corvelan
