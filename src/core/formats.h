#pragma once
// Number formats and number parsing that follow the operator's locale through
// a process-wide settings object, never the C library's locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvelan {

struct FormatSettings {
    std::string DecimalSeparator = ".";
    std::string TimeSeparator = ":";
};

// The process-wide settings. Filled once at start-up from the operator's
// locale (window thread), read by every format and parse call.
FormatSettings& GetFormatSettings() noexcept;

// Fixed-point text with at least minDecimals and at most maxDecimals
// decimals, rounded half away from zero on the value's 15-significant-digit
// decimal form; no thousands separator; "-" only for a non-zero result.
std::string FormatFixed(double value, int minDecimals, int maxDecimals);
std::string FormatFixed(double value, int minDecimals, int maxDecimals, std::string_view decimalSeparator);

// A number a person reads in a line: FormatFixed(value, 0, maxDecimals)
// while it has at most 10 digits before the point and does not round to 0;
// else at most 4 significant digits and a power of ten, "1e308", "2,5e-7"
// (the locale's decimal separator), where the fixed text would run to 309
// digits or read as 0.
std::string FormatReadable(double value, int maxDecimals);

inline std::string FormatF1(double v) { return FormatFixed(v, 1, 1); }  // "0.0"
inline std::string FormatF2(double v) { return FormatFixed(v, 1, 2); }  // "0.0#"
inline std::string FormatF3(double v) { return FormatFixed(v, 1, 3); }  // "0.0##"
inline std::string FormatF5(double v) { return FormatFixed(v, 1, 5); }  // "0.0####"

// Turns the decimal marks of s into the locale's: with a separator other
// than "." every "." becomes it; otherwise every "," becomes ".".
std::string FixDecimalSeparator(std::string_view s);

// A whole text as a finite double written with the locale's decimal
// separator; false for anything else (empty, trailing text, NaN, infinity,
// overflow). A leading "+" is accepted.
bool ParseFloat(std::string_view text, double& out);
bool ParseFloat(std::string_view text, double& out, std::string_view decimalSeparator);

// A whole text as a signed 32-bit decimal integer; false otherwise.
bool ParseInt32(std::string_view text, std::int32_t& out);

// Shortest text that reads back to the same double, '.' as decimal mark.
std::string ShortestDouble(double v);

}  // namespace corvelan
