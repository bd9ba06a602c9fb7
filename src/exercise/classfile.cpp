/*
 * Reads a class file or a roster from text already in memory and compares the identifiers in them.
 * For a class file, ReadRecord cuts the text into fields, ReadHeader fixes which form and columns
 * apply, and ReadRow checks every later record against that header. A bad row becomes a fault and
 * reading goes on, whereas a bad header or too many rows ends it. A roster is stricter: its first
 * bad line refuses it. The look-alike warnings and the search for the closest listed student both
 * rest on FoldIdentifier, and the search adds an edit distance counted in code points.
 */
#include "exercise/classfile.h"

#include <algorithm>
#include <map>
#include <set>

#include "control/tuning.h"
#include "core/formats.h"
#include "core/text.h"

namespace corvelan::exercise {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// One record of the file from at: its fields, the lines it spans, and where
// the next one starts. A quoted field may hold line breaks.
struct Record {
    std::vector<std::string> fields;
    std::size_t lines = 1;  // physical lines the record spans
    std::string why;        // empty when the record reads
};

// Advances at past the record in every case, faults included, so the caller's loop always makes
// progress. A quote opens a quoted field only as the first character after any blanks; further on
// in a field it is ordinary text.
Record ReadRecord(std::string_view text, std::size_t& at) {
    Record r;
    const std::size_t start = at;
    std::size_t i = at;
    // On a fault the rest of the line where it happened is skipped; an
    // unclosed quote skips only the line it opened on, so that one stray quote
    // cannot take the rest of the class with it.
    const auto fail = [&](std::string why, std::size_t from) {
        r.why = std::move(why);
        const std::size_t nl = text.find('\n', from);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        // Counts the lines from the start of the record to the new position, without the line
        // break that ends the last one. A fault on the record's only line thus gives 1 + 1 - 1 =
        // 1, and the same when the text ends without a line break.
        r.lines = 1 + static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(start),
                                                           text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size())), '\n')) -
                  (at > start && text[at - 1] == '\n' ? 1 : 0);
        return r;
    };
    while (true) {
        while (i < text.size() && Blank(text[i])) ++i;
        std::string field;
        if (i < text.size() && text[i] == '"') {
            // The position of the quote is kept because an unclosed one runs i to the end of the
            // text, and the skip has to start from the line where it opened.
            const std::size_t open = i++;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // A doubled quote stands for one quote and does not close the field: "a""b"
                    // reads as a"b. The test must come before the closing case.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field += text[i++];
            }
            if (!closed) return fail("unas comillas abiertas en esta fila no se cierran antes del final del archivo", open);
            while (i < text.size() && Blank(text[i])) ++i;
            // A CR is taken only as part of a line end or at the end of the text; elsewhere after
            // the closing quote it counts as leftover text and faults the record.
            if (i < text.size() && text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) ++i;
            if (i < text.size() && text[i] != ',' && text[i] != '\n') {
                return fail("sobra texto tras unas comillas cerradas", i);
            }
        } else {
            std::size_t end = i;
            while (end < text.size() && text[end] != ',' && text[end] != '\n') ++end;
            std::string_view raw = text.substr(i, end - i);
            // The CR has to go before trimming, so that blanks standing in front of it are trimmed
            // as well.
            if (raw.ends_with('\r') && (end == text.size() || text[end] == '\n')) raw.remove_suffix(1);
            field = TrimBlanks(raw);
            i = end;
        }
        r.fields.push_back(std::move(field));
        // The test follows the push, so a comma at the end of a line leads to one more turn and an
        // empty last field: "a," gives two fields.
        if (i >= text.size() || text[i] == '\n') break;
        ++i;  // the comma
    }
    at = i < text.size() ? i + 1 : text.size();
    // Counts only up to i, which leaves out the line break that ends the record. What remains are
    // breaks inside quoted fields: two of them make a record of 3 lines.
    r.lines = 1 + static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(start),
                                                       text.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
    return r;
}

// A field as a message quotes it: one line, not too long.
std::string Shown(std::string_view s) { return "'" + ShownText(s, 40) + "'"; }

std::string NumberFault(const std::string& column, std::string_view text) {
    std::string why = column + " " + Shown(text) + " no es un número";
    if (text.find(',') != std::string_view::npos) why += "; los números llevan punto decimal (8.5, no 8,5)";
    return why;
}

enum class Form { Derived, Explicit };

struct Header {
    Form form = Form::Derived;
    std::vector<FormKey> formColumns;  // after the fourth column, in the file's order
};

// Joins the names for a message, with " o " before the last one and commas between the others. The
// cast relies on the FormKey values running from 0 to kFormKeyCount - 1.
std::string FormColumnList() {
    std::string list;
    for (int i = 0; i < kFormKeyCount; ++i) {
        list += (i == 0 ? "" : i + 1 == kFormKeyCount ? " o " : ", ") + std::string(FormKeyName(static_cast<FormKey>(i)));
    }
    return list;
}

std::optional<std::string> ReadHeader(const std::vector<std::string>& fields, Header& h) {
    static const std::vector<std::string> derived = {"alumno", "kp", "ti_ms", "td_ms"};
    static const std::vector<std::string> explicitGains = {"alumno", "kp", "ki", "kd"};
    // Both comparisons below read four fields without checking the length of the row, so this test
    // has to come first.
    const bool four = fields.size() >= 4;
    if (four && std::equal(derived.begin(), derived.end(), fields.begin())) {
        h.form = Form::Derived;
    } else if (four && std::equal(explicitGains.begin(), explicitGains.end(), fields.begin())) {
        h.form = Form::Explicit;
    } else {
        return "la cabecera debe ser alumno,kp,ti_ms,td_ms o alumno,kp,ki,kd";
    }
    // The order found here is what ReadRow later uses to match cells to keys. A repeated column is
    // refused because two cells of one row would then set the same key.
    for (std::size_t c = 4; c < fields.size(); ++c) {
        const std::optional<FormKey> key = FormKeyFromName(fields[c]);
        if (!key) {
            return "la columna " + Shown(fields[c]) + " no es de la forma del controlador: tras las cuatro primeras van " +
                   FormColumnList();
        }
        if (std::find(h.formColumns.begin(), h.formColumns.end(), *key) != h.formColumns.end()) {
            return "la columna " + Shown(fields[c]) + " está dos veces";
        }
        h.formColumns.push_back(*key);
    }
    return std::nullopt;
}

// Reads one row; false with why.
bool ReadRow(const std::vector<std::string>& f, const Header& h, ClassRow& row, std::string& why) {
    const std::size_t columns = 4 + h.formColumns.size();
    if (f.size() != columns) {
        why = "la fila tiene " + std::to_string(f.size()) + (f.size() == 1 ? " campo" : " campos") +
              " y la cabecera " + std::to_string(columns);
        // A decimal comma splits one number in two: under a four-column header, ana,8,5,100,20 has
        // 5 fields. Hence the hint is given only when there are too many.
        if (f.size() > columns) why += "; ¿un decimal con coma? Los números llevan punto (8.5, no 8,5)";
        return false;
    }
    row.student = f[0];
    // Checked before StudentFault so that the message points at the quotes, the likely cause, and
    // not at the identifier's characters.
    if (row.student.find('\n') != std::string::npos) {
        why = "el identificador del alumno ocupa varias líneas: sus comillas no se cierran en la línea donde abren";
        return false;
    }
    if (const std::optional<std::string> fault = StudentFault(row.student)) {
        why = *fault;
        return false;
    }
    if (!ParseFloat(f[1], row.kp, ".")) {
        why = NumberFault("kp", f[1]);
        return false;
    }
    if (h.form == Form::Derived) {
        for (int c = 2; c <= 3; ++c) {
            std::int32_t ms = 0;
            // Parsed as signed and then checked for a negative, which makes the later cast to
            // unsigned lossless and gives the range named in the message.
            if (!ParseInt32(f[static_cast<std::size_t>(c)], ms) || ms < 0) {
                why = std::string(c == 2 ? "ti_ms " : "td_ms ") + Shown(f[static_cast<std::size_t>(c)]) +
                      " no es un número entero de milisegundos (0 a 2147483647)";
                return false;
            }
            (c == 2 ? row.tiMs : row.tdMs) = static_cast<std::uint32_t>(ms);
        }
    } else {
        double ki = 0, kd = 0;
        if (!ParseFloat(f[2], ki, ".")) {
            why = NumberFault("ki", f[2]);
            return false;
        }
        if (!ParseFloat(f[3], kd, ".")) {
            why = NumberFault("kd", f[3]);
            return false;
        }
        // Both gains are set together, and only in the explicit form. Code below therefore tests
        // ki alone before it reads kd.
        row.ki = ki;
        row.kd = kd;
    }
    // Whichever form the row uses, the gains are brought to the same three values, so both forms
    // pass the same check.
    const DerivedGains g = row.ki ? DerivedGains{*row.ki, *row.kd} : DeriveGains(row.kp, row.tiMs, row.tdMs);
    if (const std::optional<std::string> fault = CheckGainSet(row.kp, g.Ki, g.Kd)) {
        why = *fault;
        return false;
    }
    for (std::size_t c = 0; c < h.formColumns.size(); ++c) {
        const FormKey key = h.formColumns[c];
        // Each cell adds to the same row.form. Form cells start at index 4, in the order of the
        // header's columns.
        if (const std::optional<std::string> fault = ReadFormCell(key, f[4 + c], row.form)) {
            why = std::string(FormKeyName(key)) + " " + *fault;
            return false;
        }
    }
    return true;
}

// The code point at s[i], of n bytes (a well-formed character).
char32_t CodePoint(std::string_view s, std::size_t i, std::size_t n) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (n) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// The base letter of the Latin letters with accents a class list holds
// (Latin-1 and Latin Extended-A), lower case; 0 for any other.
char BaseLetter(char32_t c) {
    // U+00C0..U+00FF, by position; '\0' where the character is no letter with an accent.
    static constexpr char kLatin1[] = "aaaaaaaceeeeiiii" "dnooooo\0ouuuuyts" "aaaaaaaceeeeiiii" "dnooooo\0ouuuuyty";
    // A '\0' entry comes back as 0, which callers take as no base letter. ñ, U+00F1, is entry 0x31
    // and gives n.
    if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A: pairs of upper and lower case, in the order of
        // their base letters.
        static constexpr char kExtA[] = "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkklllllllllln"
                                        "nnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
        // The table holds one entry per code point of the range, so adding or removing a letter
        // would shift all those after it.
        return kExtA[c - 0x100];
    }
    return 0;
}

// Edit distance on code points.
std::size_t Distance(const std::u32string& a, const std::u32string& b) {
    // One row of the usual table is enough. Before pass i, row[j] is the distance from the first i
    // - 1 characters of a to the first j of b; the pass rewrites it for i characters.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saves the old value before it is overwritten, since the next column needs it as its
            // diagonal for a match or a substitution.
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

std::u32string CodePoints(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        // When Utf8CharAt gives 0 the byte is taken alone as one code point, so the loop still
        // moves on.
        const std::size_t n = std::max<std::size_t>(1, Utf8CharAt(s, i));
        out += CodePoint(s, i, n);
        i += n;
    }
    return out;
}

}  // namespace

bool ParseClassFile(std::string_view text, std::string_view name, std::vector<ClassRow>& rows,
                    std::vector<std::string>& faults, std::string& error, std::vector<std::string>* refused) {
    rows.clear();
    faults.clear();
    if (refused != nullptr) refused->clear();
    // Left in place, the mark would become part of the first column's name and the header would
    // not match.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string where(name);
    std::optional<Header> header;
    std::set<std::string> seen;
    std::size_t lineNo = 1;
    for (std::size_t at = 0; at < text.size();) {
        // Blank lines between rows are skipped whole.
        const std::size_t nl = std::min(text.find('\n', at), text.size());
        // Only lines between records get here; a blank line inside a quoted field is consumed by
        // ReadRecord. A line holding just a CR counts as blank.
        if (TrimBlanks(text.substr(at, nl - at)).empty() || text.substr(at, nl - at) == "\r") {
            at = nl + 1;
            ++lineNo;
            continue;
        }
        const std::size_t first = lineNo;
        const std::string prefix = where + ":" + std::to_string(first) + ": ";
        Record record = ReadRecord(text, at);
        // Added before any of the exits below, so numbering stays right after a record of several
        // lines or a refused one.
        lineNo += record.lines;
        if (!header) {
            if (!record.why.empty()) {
                error = prefix + "cabecera: " + record.why;
                return false;
            }
            Header h;
            if (const std::optional<std::string> why = ReadHeader(record.fields, h)) {
                error = prefix + *why;
                return false;
            }
            header = std::move(h);
            continue;
        }
        // Refused rows count towards the limit too. The header and blank lines do not, so the
        // error comes at the record after the 10000th. rows and faults keep what was read until
        // then.
        if (rows.size() + faults.size() == kMaxClassRows) {
            error = prefix + "demasiadas filas (más de " + std::to_string(kMaxClassRows) + ")";
            return false;
        }
        ClassRow row;
        row.line = first;
        std::string why = record.why;
        // ReadRow runs only on a record that was cut into fields without a fault; otherwise the
        // reason from ReadRecord stands.
        if (!why.empty() || !ReadRow(record.fields, *header, row, why)) {
            if (record.lines > 1) {
                why += " (unas comillas alargan la fila hasta la línea " + std::to_string(first + record.lines - 1) + ")";
            }
            faults.push_back(prefix + why);
            // After a fault in ReadRecord the fields may be incomplete, so no identifier is taken
            // from them.
            if (refused != nullptr && record.why.empty() && !record.fields.empty()) refused->push_back(record.fields[0]);
            continue;
        }
        // The first accepted row of a student wins. Identifiers enter seen only after ReadRow
        // succeeds, so a corrected row after a refused one is still taken. The comparison is
        // exact; case and accents are left to LookAlikeWarnings.
        if (!seen.insert(row.student).second) {
            faults.push_back(prefix + "el alumno " + Shown(row.student) + " ya tiene una fila antes");
            continue;
        }
        rows.push_back(std::move(row));
    }
    if (!header) {
        error = where + ": el archivo está vacío; se esperaba la cabecera alumno,kp,ti_ms,td_ms o alumno,kp,ki,kd";
        return false;
    }
    return true;
}

// Goes character by character: ASCII capitals become lower case, accented letters found by
// BaseLetter become their base, combining marks vanish, and the rest is copied unchanged. Ñandú
// gives nandu whether its accents are composed or separate. Bytes that are not well-formed UTF-8
// are copied one at a time, so no input stops the loop.
std::string FoldIdentifier(std::string_view id) {
    std::string out;
    for (std::size_t i = 0; i < id.size();) {
        const std::size_t n = Utf8CharAt(id, i);
        if (n == 0) {
            out += id[i++];
            continue;
        }
        const char32_t c = CodePoint(id, i, n);
        if (n == 1) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if (c >= 0x300 && c <= 0x36F) {
            // A combining mark: the decomposed form of an accent.
        } else if (const char base = BaseLetter(c); base != 0) {
            out += base;
        } else {
            out.append(id.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::vector<std::string> LookAlikeWarnings(const std::vector<ClassRow>& rows, std::string_view name) {
    std::vector<std::string> warnings;
    std::map<std::string, const ClassRow*> byFold;
    for (const ClassRow& row : rows) {
        // emplace leaves an existing entry as it is, so each later row is compared with the first
        // of its group: three alike give two warnings, both naming the first. The pointers refer
        // into rows, which must not change meanwhile.
        const auto [it, inserted] = byFold.emplace(FoldIdentifier(row.student), &row);
        if (inserted) continue;
        warnings.push_back(std::string(name) + ":" + std::to_string(row.line) + ": aviso: " + Shown(row.student) +
                           " y " + Shown(it->second->student) + " (línea " + std::to_string(it->second->line) +
                           ") solo difieren en mayúsculas o tildes: son dos alumnos, con dos plantas; si es uno, "
                           "deje una fila");
    }
    return warnings;
}

bool ParseRoster(std::string_view text, std::string_view name, std::vector<RosterEntry>& roster, std::string& error) {
    roster.clear();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The transparent comparison lets find take the string_view directly, without building a
    // string for each lookup.
    std::map<std::string, std::size_t, std::less<>> lineOf;
    std::size_t lineNo = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        // The comment is cut first; on a line with one, the CR goes with it, and on the others the
        // next step removes it.
        line = line.substr(0, std::min(line.find('#'), line.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view id = TrimBlanks(line);
        if (id.empty()) continue;
        const std::string prefix = std::string(name) + ":" + std::to_string(lineNo) + ": ";
        if (const std::optional<std::string> fault = StudentFault(id)) {
            error = prefix + *fault;
            return false;
        }
        // Identifiers are compared exactly here, so two that differ only in case or accents are
        // both accepted.
        if (const auto it = lineOf.find(id); it != lineOf.end()) {
            error = prefix + "el alumno " + Shown(id) + " ya está en la línea " + std::to_string(it->second);
            return false;
        }
        // Tested before adding, so exactly kMaxClassRows students fit and the next one refuses the
        // file.
        if (roster.size() == kMaxClassRows) {
            error = prefix + "demasiados alumnos (más de " + std::to_string(kMaxClassRows) + ")";
            return false;
        }
        lineOf.emplace(std::string(id), lineNo);
        roster.push_back(RosterEntry{std::string(id), lineNo});
    }
    return true;
}

std::optional<std::string> ClosestListed(const std::vector<RosterEntry>& roster, std::string_view id) {
    const std::u32string folded = CodePoints(FoldIdentifier(id));
    const std::u32string raw = CodePoints(id);
    // Counted in code points, so an accented letter weighs the same as a plain one. 5 characters
    // allow 2 edits, and 12 allow 4.
    const std::size_t reach = std::max<std::size_t>(2, raw.size() / 3);
    const RosterEntry* best = nullptr;
    std::pair<std::size_t, std::size_t> bestScore{SIZE_MAX, SIZE_MAX};
    for (const RosterEntry& e : roster) {
        const std::pair<std::size_t, std::size_t> score{Distance(folded, CodePoints(FoldIdentifier(e.student))),
                                                        Distance(raw, CodePoints(e.student))};
        // Pairs compare by folded distance first and raw distance second, so among names that fold
        // alike the one with the closest spelling wins. On a full tie the strict comparison keeps
        // the earlier entry.
        if (score < bestScore) {
            bestScore = score;
            best = &e;
        }
    }
    // Only the folded distance is held to the limit: an identifier typed all in capitals can be
    // far off in raw form and still be found. An empty roster leaves best null.
    if (best == nullptr || bestScore.first > reach) return std::nullopt;
    return best->student;
}

}  // namespace corvelan::exercise
