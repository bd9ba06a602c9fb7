#pragma once
// The exercise file as text, before and beside the TOML parser: positions,
// text quoted in messages, the scan of what the parser would word poorly,
// and the Spanish wording of its faults. Internal to src/exercise; no toml++.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelan::exercise {

// A 1-based line and column (in characters) of the file.
struct TextPos {
    std::uint32_t line = 1, column = 1;
};

// Characters of the file's text a message quotes at most.
inline constexpr std::size_t kMaxShownChars = 40;

// Text from the file as it may appear in a message: one line, not too long.
std::string Shown(std::string_view s);

// The bare word around byte at, with the Spanish accents and the eñe taken
// off: what the author most likely meant ("sintonía" -> "sintonia").
std::string PlainWord(std::string_view t, std::size_t at);

// Byte offset of a 1-based line and column (in characters); npos past the end.
std::size_t Offset(std::string_view t, std::uint32_t line, std::uint32_t column) noexcept;
// The byte at p, or '\0' past the end.
char CharAt(std::string_view t, TextPos p) noexcept;

// The parser's English description of a syntax fault in Spanish; at is the
// character it stopped at.
std::string SyntaxDetail(std::string_view description, char at);

// The text of a 1-based line, without its line break.
std::string_view LineText(std::string_view t, std::uint32_t line);

// What the text itself shows of two common slips the parser words poorly: a
// decimal comma (kp = 8,0) and a key or table written twice. "" otherwise.
std::string DetailOfText(std::string_view t, TextPos p, std::string_view description);

// What the scan of the text outside strings and comments refuses before the
// parser sees it.
struct CodeFault {
    enum class Kind { KeyDots, NonAscii } kind;
    TextPos pos;
    std::size_t offset;  // the byte at pos
    bool inKey;
};

// The first fault of the text outside strings and comments: a key's dot past
// kMaxKeyDots, or a letter outside ASCII in a key. Follows TOML's rules for
// strings, comments, arrays and inline tables far enough to tell a key's dots
// from a number's; where the text is not valid TOML the parser stops at the
// first error, which this scan reaches no later. A broken UTF-8 sequence is
// left to the parser, which says the file is not UTF-8.
std::optional<CodeFault> ScanCode(std::string_view t);

// toml++ 3.3 asks whether a character is a blank where a line-ending
// backslash trims them, right after any backslash in a multi-line text, and
// while it reads a value; for U+00A1 to U+0499 ("Él", "ñ": most of Spanish's
// letters with an accent), U+2C5E to U+3057 (but U+3000) and U+FB26 to
// U+FEFE its table has no answer and it reaches a point it marks unreachable:
// undefined behaviour, a crash or a wrong parse in a release build. The text
// as the parser may safely read it: such a character where a line-ending
// backslash's trimming stops as its \u escape (the same string), and right
// after a backslash (an unknown escape anyway) or where no text may start
// (2"..., a value the parser reads on) as '?', which the parser refuses at
// the same place. nullopt when nothing needed it. Only that line's later
// columns move.
std::optional<std::string> GuardedForToml(std::string_view t);

}  // namespace corvelan::exercise
