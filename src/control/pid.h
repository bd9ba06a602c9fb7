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
// start continues from); deltaTs: the tick period in s. Any thread; pure.
PidStepResult PidStep(const PidGains& gains, const PidOptions& options, const PidMemory& memory, double sp,
                      double pv, double lastOut, double deltaTs) noexcept;

// The integral an "Aplicar" leaves: with bumpless changes the I term keeps
// its value under the new Ki (I * Ki(old) / Ki(new), 0 for a new Ki of 0);
// otherwise 0. Any thread; pure.
double IntegralAfterApply(bool bumpless, double errInt, double oldKi, double newKi) noexcept;

// The controller's form in Spanish for captions, the options that differ
// from the defaults joined by ", " (e.g. "derivada sobre la medida, Tf 50 ms,
// b 0,5, retrocálculo Tseg 400 ms, sin salto"); "" for the defaults. Any
// thread; the second form follows the process-wide FormatSettings.
std::string DescribeControllerForm(const PidOptions& options, std::string_view decimalSeparator);
std::string DescribeControllerForm(const PidOptions& options);

}  // namespace corvelan
