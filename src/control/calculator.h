#pragma once
// Ziegler-Nichols ultimate-sensitivity (closed-loop) settings from a measured
// ultimate gain Ku and ultimate period Pu. Qt-free; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelan {

enum class ZnControllerType { P, PI, PID };

struct ZnSettings {
    double Kp = 0;
    std::uint32_t TI = 0;  // ms; 0 and unused for P
    std::uint32_t TD = 0;  // ms; 0 and unused for P and PI
};

// Kp = 0.5 / 0.45 / 0.588 x Ku; TI = round(0.83 x Pu) for PI, round(0.5 x Pu)
// for PID; TD = round(0.125 x Pu) for PID; rounding to the nearest, ties to
// even. False (out untouched) when Pu is negative or a rounded time would not
// fit a tuning box (0 to 2147483647 ms): such a Pu is no measured period.
bool ZnCompute(ZnControllerType type, double ku, double puMs, ZnSettings& out) noexcept;

// The calculator's inputs as typed: Ku, then Pu, each parsed as a gain box
// (ParseGainText); Pu is read before the type is looked at. Refuses, besides
// text that is no number, a negative Pu, times that do not fit a tuning box,
// and results that could not be applied: a Kp whose box text would not read
// back, or gains derived from it that FindGainFault rejects. On failure
// returns the operator's message (Spanish, but for the platform's conversion
// text) and leaves out untouched.
std::optional<std::string> ZnCalculate(std::string_view kuText, std::string_view puText, ZnControllerType type,
                                       ZnSettings& out);

}  // namespace corvelan
