#pragma once
// Tuning rules shared by the window and the headless simulator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelan {

// The tuning the station starts with (and "Cerrar ejercicio" returns to),
// the simulator's and an exercise's default.
inline constexpr double kStartKp = 8.0;
inline constexpr std::uint32_t kStartTiMs = 400, kStartTdMs = 100;

struct DerivedGains {
    double Ki = 0;  // 1/s
    double Kd = 0;  // s
};

// "Auto" derivation: Ki = Kp / (TI / 1000) (0 when TI is 0), Kd = Kp * (TD / 1000).
DerivedGains DeriveGains(double kp, std::uint32_t tiMs, std::uint32_t tdMs) noexcept;

// A gain box's text: blanks at either end dropped, passed through
// FixDecimalSeparator, then parsed whole with the locale's settings. On
// failure returns the platform's message, "'<text>' is not a valid floating
// point value" with the text as typed, and leaves out alone.
std::optional<std::string> ParseGainText(std::string_view text, double& out);

// A time box's text (ms): blanks at either end dropped, a whole signed 32-bit
// integer that is not negative. Returns "'<text>' is not a valid integer
// value" for text that is no such integer, and "'<text>' no es un tiempo
// válido: escriba de 0 a 2147483647 ms" for a negative one.
std::optional<std::string> ParseTimeText(std::string_view text, std::uint32_t& out);

// Why a gain must not reach the loop.
struct GainFault {
    enum class Kind {
        NotANumber,
        NotFinite,   // an overflow, in the derivation most likely
        NoReadBack,  // finite, but its FormatF5 text rounds past the largest double
        TooLarge,    // above kMaxGain in magnitude
    };
    const char* gain;  // "Kp", "Ki" or "Kd"
    Kind kind;
};

// The largest gain, in magnitude, the loop takes. Its products (the P, I and
// D terms, the integral's limit) must stay finite, and be numbers a person
// reads: past 1e7 the smallest error a box shows (0.00001) already drives the
// output from 0 to 100 %, so 1e9 leaves room and refuses only what cannot
// matter. Kp 8 with the longest TD (2147483647 ms) derives Kd 1.7e7.
inline constexpr double kMaxGain = 1e9;

// The first of Kp, Ki, Kd (as applied, after any derivation) that is not
// finite, or whose text as "Aplicar" writes it into its box (FormatF5) would
// not read back through ParseGainText; then the first above kMaxGain in
// magnitude. Follows the process-wide FormatSettings.
std::optional<GainFault> FindGainFault(double kp, double ki, double kd);

// The operator's reason for a fault, in Spanish, without the gain's name:
// "no cabe en un número de coma flotante", ...
const char* GainFaultReason(GainFault::Kind kind) noexcept;

// The check "Aplicar" makes before it writes anything: nullopt when the set
// may be applied, else a Spanish message naming the gain, e.g. "La ganancia
// Ki se sale de rango: no cabe en un número de coma flotante".
std::optional<std::string> CheckGainSet(double kp, double ki, double kd);

}  // namespace corvelan
