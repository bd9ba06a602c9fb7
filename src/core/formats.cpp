/*
 * Converts numbers to text and back under one process-wide decimal separator, read afresh at each
 * call that does not name its own. Formatting works on decimal digits taken from to_chars and puts
 * the separator in afterwards; parsing turns the separator into a point and hands the text to
 * from_chars. Neither direction depends on the C locale. The parsers write their output only on
 * success.
 */
#include "formats.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <system_error>

namespace corvelan {

// Returns the shared object itself, so a change made through the reference affects later
// formatting and parsing everywhere.
FormatSettings& GetFormatSettings() noexcept {
    static FormatSettings settings;
    return settings;
}

std::string FormatFixed(double value, int minDecimals, int maxDecimals) {
    return FormatFixed(value, minDecimals, maxDecimals, GetFormatSettings().DecimalSeparator);
}

namespace {
// 10^-n as its literal reads: the C library's pow need not round it so
// (MinGW's gives a 10^-4 above 0.0001, which would print as 1e-4).
double TenToTheMinus(int n) {
    static constexpr double kPowers[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                         1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
    // The table covers n from 0 to 22; other values fall back to pow.
    return n >= 0 && n < static_cast<int>(std::size(kPowers)) ? kPowers[n] : std::pow(10.0, -n);
}
}  // namespace

std::string FormatReadable(double value, int maxDecimals) {
    const double a = std::fabs(value);
    // Fixed notation is kept while it can show the value: with 4 decimals 0.0001 stays fixed, but
    // 0.00005 would lose its digit and becomes 5e-5. Zero and non-finite values have no useful
    // exponent and go to FormatFixed.
    if (!std::isfinite(value) || a == 0 || (a < 1e10 && a >= TenToTheMinus(maxDecimals))) {
        return FormatFixed(value, 0, maxDecimals);
    }
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 3);
    const std::string_view text(sci, static_cast<std::size_t>(res.ptr - sci));
    const std::size_t ePos = text.find('e');
    // Three decimals are always present, so stripping zeros stops at the point and cannot eat the
    // integer digit: 5.000 becomes 5.
    std::string mantissa(text.substr(0, ePos));
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    if (const std::size_t point = mantissa.find('.'); point != std::string::npos) {
        mantissa.replace(point, 1, GetFormatSettings().DecimalSeparator);
    }
    // Going through an integer drops the plus sign and the padding: "+10" gives 10 and "-05" gives
    // -5.
    const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());
    return mantissa + "e" + std::to_string(exponent);
}

std::string FormatFixed(double value, int minDecimals, int maxDecimals, std::string_view decimalSeparator) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    }
    // The value as the operator reads it: 15 significant digits.
    char sci[32];
    // Rounding to 15 digits first hides the binary tail: 2.675, stored slightly below that, reads
    // as 2.67500000000000 and so gives 2.68 with two decimals.
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    const std::string_view text(sci, static_cast<std::size_t>(res.ptr - sci));
    const bool negative = text.front() == '-';
    const std::size_t ePos = text.find('e');
    const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());
    std::string mantissa;  // 15 digits d.dddd... without the point
    for (char c : text.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.') mantissa.push_back(c);
    }

    // digits[i] is the digit of weight 10^(exponent - i); lay them out on a
    // fixed grid from 10^max(exponent,0) down to 10^-maxDecimals.
    const int high = exponent > 0 ? exponent : 0;
    // For 1234.5 with two decimals the exponent is 3, so the grid has 3 + 2 + 1 = 6 places and
    // holds 123450.
    const int count = high + maxDecimals + 1;  // positions high .. -maxDecimals
    std::string digits(static_cast<std::size_t>(count), '0');
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        const int weight = exponent - static_cast<int>(i);
        const int pos = high - weight;
        // Digits finer than the last place are dropped here; places the mantissa does not reach
        // keep their zero.
        if (pos >= 0 && pos < count) digits[static_cast<std::size_t>(pos)] = mantissa[i];
    }
    // Half away from zero: look at the first digit past the last kept place.
    const int nextWeight = -maxDecimals - 1;
    // A negative index means the value starts below the rounding digit, so nothing rounds up:
    // 0.0004 with two decimals gives -4 + 3 = -1.
    const int nextIndex = exponent - nextWeight;  // index into mantissa
    if (nextIndex >= 0 && nextIndex < static_cast<int>(mantissa.size()) &&
        mantissa[static_cast<std::size_t>(nextIndex)] >= '5') {
        int i = count - 1;
        while (i >= 0) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        // The carry ran off the front: 9.996 with two decimals goes from 999 to 000, then 1000,
        // read as 10.00.
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    // Counting the fraction from the right puts a carried digit in the integer part.
    const std::size_t intLen = digits.size() - static_cast<std::size_t>(maxDecimals);
    std::string intPart = digits.substr(0, intLen);
    std::string fracPart = digits.substr(intLen);
    const std::size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
    while (static_cast<int>(fracPart.size()) > minDecimals && fracPart.back() == '0') fracPart.pop_back();

    // Tested after rounding, so -0.004 with two decimals prints 0 and not -0.
    const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (negative && !zero) out.push_back('-');
    out += intPart;
    if (!fracPart.empty()) {
        out += decimalSeparator;
        out += fracPart;
    }
    return out;
}

std::string FixDecimalSeparator(std::string_view s) {
    const std::string& sep = GetFormatSettings().DecimalSeparator;
    std::string out;
    out.reserve(s.size());
    // Only one direction applies: a comma locale turns "1.5" into "1,5", a point locale the
    // reverse. Grouping marks are not understood: "1,234.5" becomes "1.234.5" in a point locale,
    // which ParseFloat refuses.
    if (sep != ".") {
        for (char c : s) {
            if (c == '.') {
                out += sep;
            } else {
                out.push_back(c);
            }
        }
    } else {
        for (char c : s) out.push_back(c == ',' ? '.' : c);
    }
    return out;
}

bool ParseFloat(std::string_view text, double& out) {
    return ParseFloat(text, out, GetFormatSettings().DecimalSeparator);
}

bool ParseFloat(std::string_view text, double& out, std::string_view decimalSeparator) {
    // from_chars reads '.', so the locale's separator becomes '.'; a '.' that
    // was already there is not the locale's mark and must fail.
    std::string buf;
    buf.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // The separator may be several bytes long and is matched whole. An empty one must be
        // skipped, since it would match without advancing and loop for ever.
        if (!decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator) {
            buf.push_back('.');
            i += decimalSeparator.size();
        } else if (text[i] == '.' && decimalSeparator != ".") {
            return false;
        } else {
            buf.push_back(text[i++]);
        }
    }
    std::string_view body(buf);
    // from_chars takes no leading plus, so one is removed by hand; "+-5" must not slip through as
    // -5.
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        if (!body.empty() && body.front() == '-') return false;
    }
    if (body.empty() || body.front() == '+' || (body.front() == '-' && body.size() > 1 && body[1] == '+')) return false;
    // Only plain decimal numbers: no "inf", "nan" or hexadecimal forms.
    for (char c : body) {
        const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+';
        if (!ok) return false;
    }
    double value = 0.0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // The whole text must be consumed: "1.5.2" stops after 1.5 and is refused, as is "1e400",
    // which is out of range.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

bool ParseInt32(std::string_view text, std::int32_t& out) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty() || text.front() == '+') return false;
    std::int32_t value = 0;
    // from_chars reports overflow instead of wrapping, so 2147483648 is refused.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
    out = value;
    return true;
}

// Gives the fewest digits that read back as the same double, with a point whatever the current
// separator is.
std::string ShortestDouble(double v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, static_cast<std::size_t>(res.ptr - buf));
}

}  // namespace corvelan
