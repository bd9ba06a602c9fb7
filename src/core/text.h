#pragma once
// Plain text as the program reads and quotes it: UTF-8 counted in
// characters (code points), blanks trimmed, outside text made safe to show in
// a one-line message. Any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvelan {

// A byte that continues a UTF-8 sequence (10xxxxxx).
constexpr bool IsUtf8Continuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length (1 to 4) of the well-formed UTF-8 character that starts at byte
// i of s, or 0 where none does (a stray lead, a cut sequence, an overlong
// form, a surrogate, a code point above U+10FFFF).
std::size_t Utf8CharAt(std::string_view s, std::size_t i) noexcept;

// The code point of the well-formed character of n bytes at byte i of s
// (n as Utf8CharAt gives it).
char32_t Utf8CodePoint(std::string_view s, std::size_t i, std::size_t n) noexcept;

// Characters in s: the bytes that do not continue a sequence.
std::size_t Utf8Chars(std::string_view s) noexcept;

// s without spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view s) noexcept;

// Text from outside as a message quotes it: one line (control characters,
// C1 ones too, and bytes that are not UTF-8 as '?') and at most maxChars
// characters, cut between characters and marked with "…".
std::string ShownText(std::string_view s, std::size_t maxChars);

}  // namespace corvelan
