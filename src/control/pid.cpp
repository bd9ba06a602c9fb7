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
