#pragma once
// A class's file of tunings, one row per student, and the roster a teacher
// checks it against. Qt-free; never throws on any input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exercise/formchange.h"

namespace corvelan::exercise {

// One student's row of the class file.
struct ClassRow {
    std::size_t line = 0;  // 1-based, in the file: the line the row starts on
    std::string student;   // trimmed
    double kp = 0;
    std::uint32_t tiMs = 0, tdMs = 0;  // the derived form
    std::optional<double> ki, kd;      // the explicit form
    FormChange form;                   // the form columns given, empty cells left out
};

// The most a class file may hold.
inline constexpr std::size_t kMaxClassBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxClassRows = 10000;

// Reads a class file from text: a header alumno,kp,ti_ms,td_ms or
// alumno,kp,ki,kd, optionally followed by form columns named as the
// [controlador] keys (any of them, once each, in any order), then one row
// per student. Fields may be quoted ("…", with "" for a quote), and a quoted
// field may span lines; fields are trimmed of spaces; numbers use a decimal
// point; blank lines are skipped; a UTF-8 byte-order mark and CR line ends
// are taken. Every row that does not parse goes to faults as "name:line:
// why" (Spanish) and is left out; false with error when the file cannot be
// read at all (no header, too many rows).
// refused, when given, gets the identifier cell of each row left out that
// has one, so that a roster can tell a refused row from no row.
bool ParseClassFile(std::string_view text, std::string_view name, std::vector<ClassRow>& rows,
                    std::vector<std::string>& faults, std::string& error,
                    std::vector<std::string>* refused = nullptr);

// An identifier as a person reads it: lower case, without accents or other
// combining marks (ñ reads as n). Two identifiers that fold alike are
// likely one student typed twice.
std::string FoldIdentifier(std::string_view id);

// Warnings, "name:line: aviso: …", for rows whose identifiers differ from an
// earlier row's only by case or accents.
std::vector<std::string> LookAlikeWarnings(const std::vector<ClassRow>& rows, std::string_view name);

// The students a class should have, one identifier a line.
struct RosterEntry {
    std::string student;
    std::size_t line = 0;
};

// Reads a roster: UTF-8, one identifier a line, trimmed; '#' starts a
// comment to the end of its line; blank lines skipped; a byte-order mark
// and CR line ends taken. An identifier that cannot name a student, or one
// listed twice, refuses the file: false with "name:line: why".
inline constexpr std::size_t kMaxRosterBytes = 1024 * 1024;
bool ParseRoster(std::string_view text, std::string_view name, std::vector<RosterEntry>& roster, std::string& error);

// The listed identifier closest to id (by edit distance on the folded forms,
// then on the identifiers themselves), when it is close enough to be a
// typing slip: at most a third of id's characters away, and at least 2.
std::optional<std::string> ClosestListed(const std::vector<RosterEntry>& roster, std::string_view id);

}  // namespace corvelan::exercise
