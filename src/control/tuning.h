#pragma once
// Tuning rules shared by the window and the headless simulator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelan {

struct DerivedGains {
    double Ki = 0;  // 1/s
    double Kd = 0;  // s
};

// "Auto" derivation: Ki = Kp / (TI / 1000) (0 when TI is 0), Kd = Kp * (TD / 1000).
DerivedGains DeriveGains(double kp, std::uint32_t tiMs, std::uint32_t tdMs) noexcept;

// A gain box's text: passed through FixDecimalSeparator, then parsed whole
// with the locale's settings. On failure returns the operator's message,
// "'<text>' is not a valid floating point value", and leaves out alone.
std::optional<std::string> ParseGainText(std::string_view text, double& out);

// A time box's text (ms): a whole signed 32-bit integer that is not negative.
// Returns "'<text>' is not a valid integer value" for text that is no such
// integer, and a message naming the range for a negative one.
std::optional<std::string> ParseTimeText(std::string_view text, std::uint32_t& out);

}  // namespace corvelan
