/*
 * Reads UTF-8 strictly, one character at a time, and builds on that to quote outside text.
 * Utf8CharAt validates and gives a length, which Utf8CodePoint trusts when it decodes; ShownText
 * runs the two in that order. Nothing here throws on malformed bytes: they come back as length 0.
 */
#include "core/text.h"

#include <algorithm>

namespace corvelan {

std::size_t Utf8CharAt(std::string_view s, std::size_t i) noexcept {
    if (i >= s.size()) return 0;
    const auto lead = static_cast<unsigned char>(s[i]);
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only code points past
    // the Unicode range.
    const std::size_t n = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (!IsUtf8Continuation(s[i + k])) return 0;
    }
    // The second byte's range where the lead alone does not rule out an
    // overlong form, a surrogate (U+D800 to U+DFFF) or a code point above
    // U+10FFFF.
    const auto second = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return n;
}

// Checks nothing itself. E2 82 AC with n = 3 gives 0x2000 | 0x80 | 0x2C = U+20AC.
char32_t Utf8CodePoint(std::string_view s, std::size_t i, std::size_t n) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (n) {
        case 1: return byte(0);
        case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        case 4: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        default: return 0;
    }
}

std::size_t Utf8Chars(std::string_view s) noexcept {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

std::string_view TrimBlanks(std::string_view s) noexcept {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    // The result is a view into s, so it must not outlive the text behind it.
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string ShownText(std::string_view s, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Tested before the character is added, so a text of exactly maxChars gets no mark: with a
        // limit of 2, "ab" stays and "abc" becomes "ab…".
        if (++chars > maxChars) {
            out += "…";
            break;
        }
        const std::size_t n = Utf8CharAt(s, i);
        const char32_t c = n == 0 ? 0 : Utf8CodePoint(s, i, n);
        // A byte that is no character, or a control (C0, DEL, C1), as '?'.
        if (n == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out.push_back('?');
            // A bad byte is skipped alone, so reading resumes at the next byte and a valid
            // character there is kept.
            i += n == 0 ? 1 : n;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace corvelan
