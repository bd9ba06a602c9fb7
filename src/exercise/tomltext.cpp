// The exercise file as text, before and beside the TOML parser: the scan
// that refuses what the parser would word poorly, and the Spanish wording of
// the parser's own faults.
#include "tomltext.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/text.h"
#include "exercise.h"

namespace corvelan::exercise {

std::string PlainWord(std::string_view t, std::size_t at) {
    const auto inWord = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u) != 0 || c == '_' || c == '-';
    };
    std::size_t b = at, e = at;
    while (b > 0 && inWord(t[b - 1])) --b;
    while (e < t.size() && inWord(t[e])) ++e;
    static constexpr std::pair<std::string_view, char> kPlain[] = {
        {"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}, {"ü", 'u'}, {"ñ", 'n'},
        {"Á", 'A'}, {"É", 'E'}, {"Í", 'I'}, {"Ó", 'O'}, {"Ú", 'U'}, {"Ü", 'U'}, {"Ñ", 'N'},
    };
    std::string out;
    for (std::size_t i = b; i < e;) {
        bool mapped = false;
        for (const auto& [from, to] : kPlain) {
            if (t.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                mapped = true;
                break;
            }
        }
        if (!mapped) out += t[i++];
    }
    return out;
}

std::string Shown(std::string_view s) { return ShownText(s, kMaxShownChars); }

std::size_t Offset(std::string_view t, std::uint32_t line, std::uint32_t column) noexcept {
    std::size_t i = 0;
    for (std::uint32_t l = 1; l < line; ++i) {
        if (i >= t.size()) return std::string_view::npos;
        if (t[i] == '\n') ++l;
    }
    for (std::uint32_t c = 1; i < t.size(); ++i) {
        if (!IsUtf8Continuation(t[i]) && c++ == column) return i;
    }
    return std::string_view::npos;
}

char CharAt(std::string_view t, TextPos p) noexcept {
    const std::size_t i = Offset(t, p.line, p.column);
    return i == std::string_view::npos ? '\0' : t[i];
}

// toml++ describes syntax errors in English; the teacher reads Spanish. The
// common ones are translated, the rest fall back to a general phrase.
std::string SyntaxDetail(std::string_view d, char at) {
    // A quote left open stops at the end of its line, which toml++ calls a
    // control character.
    if (d.find("control character") != std::string_view::npos && (at == '\n' || at == '\r')) {
        return "un texto entre comillas no se cierra en su línea";
    }
    struct Phrase {
        std::string_view english;
        const char* spanish;
    };
    static constexpr Phrase kPhrases[] = {
        {"cannot redefine", "la clave o la tabla ya estaba definida"},
        // Where the key's own range could not be named (the reader retries).
        {"not representable in 64 bits",
         "el número entero no cabe en 64 bits (de -9223372036854775808 a 9223372036854775807)"},
        {"could not be interpreted as a value", "el número no cabe en uno de coma flotante (hasta 1.8e308)"},
        {"utf-8", "el archivo no es texto UTF-8"},
        {"control character", "hay un carácter de control; ¿es un archivo binario?"},
        {"\\u0000", "hay un carácter nulo; ¿es un archivo binario?"},
        {"maximum nested value depth", "demasiados niveles de listas o tablas anidadas"},
        {"end-of-file", "el archivo se acaba antes de tiempo; ¿falta cerrar una comilla o un corchete?"},
        {"escape sequence", "secuencia de escape desconocida en un texto"},
        {"expected '='", "falta '=' entre la clave y el valor"},
        {"expected keys, tables", "se esperaba una clave, una tabla o un comentario"},
        {"expected a comment or whitespace", "sobra texto al final de la línea"},
        {"expected ']'", "falta ']'"},
        {"closing ']'", "falta una coma o el ']' que cierra la lista"},
        {"closing '}'", "falta una coma o la '}' que cierra la tabla"},
        {"leading zero", "un número no puede empezar por cero"},
        {"underscore", "guion bajo mal puesto en un número"},
        {"blank bare keys", "falta el nombre de la tabla"},
        {"value-terminator", "el valor está mal escrito o le sigue texto de más"},
        {"hex digit,", "secuencia de escape \\u mal escrita en un texto"},
        {"digit", "número mal escrito"},
        {"expected value", "falta el valor"},
        {"could not determine value type", "valor no reconocido; los textos van entre comillas"},
    };
    for (const Phrase& p : kPhrases) {
        const auto it = std::search(d.begin(), d.end(), p.english.begin(), p.english.end(),
                                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (it != d.end()) return p.spanish;
    }
    return "no se reconoce la sintaxis";
}

std::string_view LineText(std::string_view t, std::uint32_t line) {
    std::size_t at = 0;
    for (std::uint32_t l = 1; l < line; ++l) {
        at = t.find('\n', at);
        if (at == std::string_view::npos) return {};
        ++at;
    }
    std::string_view s = t.substr(at, t.find('\n', at) - at);
    if (s.ends_with('\r')) s.remove_suffix(1);
    return s;
}


std::string DetailOfText(std::string_view t, TextPos p, std::string_view description) {
    const std::size_t at = Offset(t, p.line, p.column);
    if (at != std::string_view::npos && t[at] == ',' && at > 0 && std::isdigit(static_cast<unsigned char>(t[at - 1])) &&
        at + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[at + 1]))) {
        std::size_t b = at, e = at + 1;
        while (b > 0 && std::isdigit(static_cast<unsigned char>(t[b - 1]))) --b;
        while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) ++e;
        std::string number(t.substr(b, e - b));
        number[at - b] = '.';
        return "los números llevan punto decimal, no coma: escriba " + number;
    }
    if (description.find("redefine") == std::string_view::npos) return {};
    const std::string_view line = TrimBlanks(LineText(t, p.line));
    if (line.starts_with('[')) {
        const std::string_view name = TrimBlanks(line.substr(0, line.find(']')).substr(line.find_first_not_of('[')));
        return "la tabla [" + Shown(name) + "] ya estaba definida; cada tabla se escribe una vez (las listas, como "
                                            "[[escalon]], con dos corchetes)";
    }
    const std::string_view key = TrimBlanks(line.substr(0, line.find('=')));
    // The table it is in: the last header above it.
    std::string table;
    for (std::uint32_t l = p.line; l-- > 1;) {
        const std::string_view header = TrimBlanks(LineText(t, l));
        if (header.starts_with('[')) {
            table = " en " + Shown(header.substr(0, header.find(']') + (header.starts_with("[[") ? 2 : 1)));
            break;
        }
    }
    return "la clave '" + Shown(key) + "' está repetida" + table + "; cada clave se escribe una vez";
}


std::optional<CodeFault> ScanCode(std::string_view t) {
    enum class State { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral } state = State::Code;
    std::vector<char> nesting;  // '[' an array, '{' an inline table, around the current value
    bool inKey = true;          // a line's start, a table header, or an inline table before '='
    TextPos pos;
    std::size_t i = 0, dots = 0;
    const auto advance = [&](std::size_t count) {
        for (; count > 0 && i < t.size(); --count, ++i) {
            if (t[i] == '\n') {
                ++pos.line;
                pos.column = 1;
            } else if (!IsUtf8Continuation(t[i])) {
                ++pos.column;
            }
        }
    };
    const auto run = [&](char q) {
        std::size_t n = 0;
        while (i + n < t.size() && t[i + n] == q) ++n;
        return n;
    };
    while (i < t.size()) {
        const char c = t[i];
        switch (state) {
            case State::Code:
                switch (c) {
                    case '#': state = State::Comment; break;
                    case '"':
                        state = run('"') >= 3 ? State::MultiBasic : State::Basic;
                        advance(state == State::MultiBasic ? 3 : 1);
                        continue;
                    case '\'':
                        state = run('\'') >= 3 ? State::MultiLiteral : State::Literal;
                        advance(state == State::MultiLiteral ? 3 : 1);
                        continue;
                    case '=': inKey = false; break;
                    case '\n':
                        if (nesting.empty()) inKey = true;
                        break;
                    case '[':
                        if (!inKey) nesting.push_back('[');  // else a table header
                        break;
                    case ']':
                        if (!inKey && !nesting.empty() && nesting.back() == '[') nesting.pop_back();
                        break;
                    case '{':
                        nesting.push_back('{');
                        inKey = true;
                        break;
                    case '}':
                        if (!nesting.empty() && nesting.back() == '{') nesting.pop_back();
                        inKey = false;
                        break;
                    case ',':
                        if (!nesting.empty()) inKey = nesting.back() == '{';
                        break;
                    case '.':
                        if (inKey && ++dots > kMaxKeyDots) return CodeFault{CodeFault::Kind::KeyDots, pos, i, inKey};
                        break;
                    default:
                        // The packaged TOML library misreads letters outside
                        // ASCII in bare keys; no exercise key has one.
                        if (static_cast<unsigned char>(c) >= 0x80 && Utf8CharAt(t, i) >= 2) {
                            return CodeFault{CodeFault::Kind::NonAscii, pos, i, inKey};
                        }
                        break;
                }
                break;
            case State::Comment:
                if (c == '\n') {
                    state = State::Code;  // the line break itself is read as code
                    continue;
                }
                break;
            case State::Basic:
            case State::Literal:
                if (c == '\\' && state == State::Basic) {
                    advance(2);
                    continue;
                }
                if (c == '\n') {
                    state = State::Code;  // not closed on its line: the parser stops here
                    continue;
                }
                if (c == (state == State::Basic ? '"' : '\'')) state = State::Code;
                break;
            case State::MultiBasic:
            case State::MultiLiteral: {
                if (c == '\\' && state == State::MultiBasic) {
                    advance(2);
                    continue;
                }
                const char q = state == State::MultiBasic ? '"' : '\'';
                if (c == q) {
                    // Up to two quotes just before the closing three belong to the text.
                    const std::size_t n = run(q);
                    if (n >= 3) state = State::Code;
                    advance(std::min<std::size_t>(n, 5));
                    continue;
                }
                break;
            }
        }
        advance(1);
    }
    return std::nullopt;
}

namespace {

// What toml++ trims as blanks after a line-ending backslash, besides spaces
// and tabs.
bool NonAsciiBlank(char32_t c) noexcept {
    return c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
           (c >= 0x205F && c <= 0x2060) || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::optional<std::string> GuardedForToml(std::string_view t) {
    std::string out;
    std::size_t copied = 0;  // bytes of t already in out
    bool changed = false;
    // A character of n bytes at j that toml++'s test for a blank does not
    // cover: the cells of its table with neither an answer nor a case.
    const auto risky = [&](std::size_t j, std::size_t& n) {
        n = Utf8CharAt(t, j);
        if (n < 2) return false;
        const char32_t cp = Utf8CodePoint(t, j, n);
        return (cp >= 0xA1 && cp <= 0x499) || (cp >= 0x2C5E && cp <= 0x3057 && cp != 0x3000) ||
               (cp >= 0xFB26 && cp <= 0xFEFE);
    };
    const auto replace = [&](std::size_t j, std::size_t n, const std::string& with) {
        out.append(t.substr(copied, j - copied));
        out += with;
        copied = j + n;
        changed = true;
    };
    const auto escaped = [&](std::size_t j, std::size_t n) {
        static const char* const kHex = "0123456789ABCDEF";
        const char32_t cp = Utf8CodePoint(t, j, n);
        std::string e = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) e += kHex[(cp >> shift) & 0xF];
        return e;
    };
    enum class State { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral } state = State::Code;
    const auto at = [&](std::size_t i, std::string_view s) { return t.substr(i, s.size()) == s; };
    char last = '\n';     // the last character of code that is not a blank
    bool inValue = false;  // past a key's '=' (a dot is then a number's)
    int depth = 0;         // of brackets and braces: a value may go on over lines
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        std::size_t n = 1;
        switch (state) {
            case State::Code: {
                // A quote opens a text only where one may start: a key at the
                // line's start or after a key's dot, a value after '=', '[',
                // ',' or '{'. Elsewhere (2"..., 2."...) the parser reads on
                // as a value.
                const bool textMayStart = last == '\n' || last == '=' || last == '[' || last == ',' || last == '{' ||
                                          (last == '.' && !inValue);
                if (c == '#') {
                    state = State::Comment;
                } else if (textMayStart && at(i, "\"\"\"")) {
                    state = State::MultiBasic;
                    i += 3;
                    continue;
                } else if (textMayStart && at(i, "'''")) {
                    state = State::MultiLiteral;
                    i += 3;
                    continue;
                } else if (textMayStart && c == '"') {
                    state = State::Basic;
                } else if (textMayStart && c == '\'') {
                    state = State::Literal;
                } else if (inValue && last != '.' && textMayStart && last != '\n' && c != ' ' && c != '\t' &&
                           c != '\r' && c != '\n' && c != '[' && c != '{' && c != ']' && c != '}' && c != ',') {
                    // A value that is no text (2, true, 2"...): the parser
                    // reads it on to a blank, a bracket, a comma, a comment
                    // or the line's end, quotes and all.
                    const std::size_t end = t.find_first_of(" \t\r\n]},#", i);
                    const std::size_t stop = end == std::string_view::npos ? t.size() : end;
                    while (i < stop) {
                        if (risky(i, n)) {
                            replace(i, n, "?");
                            i += n;
                        } else {
                            i += std::max<std::size_t>(1, Utf8CharAt(t, i));
                        }
                    }
                    last = '0';
                    continue;
                } else if (risky(i, n)) {
                    replace(i, n, "?");
                    last = '?';
                    i += n;
                    continue;
                }
                if (c == '=') inValue = true;
                if (c == '[' || c == '{') ++depth;
                if ((c == ']' || c == '}') && depth > 0) --depth;
                if (c == '\n') {
                    last = '\n';
                    if (depth == 0) inValue = false;
                } else if (c != ' ' && c != '\t' && c != '\r') {
                    last = c;
                }
                ++i;
                continue;
            }
            case State::Comment:
                if (c == '\n') {
                    state = State::Code;
                    last = '\n';
                    if (depth == 0) inValue = false;
                }
                ++i;
                continue;
            case State::Literal:
                if (c == '\'' || c == '\n') {
                    state = State::Code;
                    last = c;
                }
                ++i;
                continue;
            case State::MultiLiteral:
                if (at(i, "'''")) {
                    i += 3;
                    while (i < t.size() && t[i] == '\'') ++i;  // up to two quotes of the text before the end
                    state = State::Code;
                    last = '\'';
                    continue;
                }
                ++i;
                continue;
            case State::Basic:
            case State::MultiBasic: {
                const bool multi = state == State::MultiBasic;
                if (multi ? at(i, "\"\"\"") : c == '"') {
                    i += multi ? 3 : 1;
                    while (multi && i < t.size() && t[i] == '"') ++i;
                    state = State::Code;
                    last = '"';
                    continue;
                }
                if (!multi && c == '\n') {
                    state = State::Code;
                    last = '\n';
                    ++i;
                    continue;
                }
                if (c != '\\') {
                    ++i;
                    continue;
                }
                // Right after a backslash the parser asks whether the
                // character is a blank (a line-ending backslash): such an
                // escape is unknown anyway, and '?' in its place keeps the
                // parser's refusal and its column.
                if (risky(i + 1, n)) {
                    replace(i + 1, n, "?");
                    i += 1 + n;
                    continue;
                }
                std::size_t j = i + 1;
                while (multi && j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
                // Blanks after a backslash: the parser asks the same of the
                // first character that is none (then refuses the backslash
                // that does not end its line).
                if (j > i + 1 && risky(j, n)) replace(j, n, "?");
                if (!multi || (j < t.size() && t[j] != '\n' && !at(j, "\r\n")) || j == t.size()) {
                    i += 1 + std::max<std::size_t>(1, Utf8CharAt(t, i + 1));  // an escape
                    continue;
                }
                // A line-ending backslash: the parser asks the same of each
                // character it trims, up to the first that is no blank; as an
                // escape that one reads the same.
                while (j < t.size()) {
                    if (t[j] == ' ' || t[j] == '\t' || t[j] == '\n' || t[j] == '\r') {
                        ++j;
                        continue;
                    }
                    const std::size_t m = Utf8CharAt(t, j);
                    if (m < 2 || !NonAsciiBlank(Utf8CodePoint(t, j, m))) break;
                    j += m;
                }
                if (risky(j, n)) {
                    replace(j, n, escaped(j, n));
                    j += n;
                }
                i = j;
                continue;
            }
        }
    }
    if (!changed) return std::nullopt;
    out.append(t.substr(copied));
    return out;
}

}  // namespace corvelan::exercise
