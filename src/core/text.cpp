#include "core/text.h"

#include <algorithm>

namespace corvelan {

std::size_t Utf8CharAt(std::string_view s, std::size_t i) noexcept {
    if (i >= s.size()) return 0;
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (!IsUtf8Continuation(s[i + k])) return 0;
    }
    return n;
}

std::size_t Utf8Chars(std::string_view s) noexcept {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

std::string_view TrimBlanks(std::string_view s) noexcept {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string ShownText(std::string_view s, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    for (const char c : s) {
        if (!IsUtf8Continuation(c) && ++chars > maxChars) {
            out += "…";
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return out;
}

}  // namespace corvelan
