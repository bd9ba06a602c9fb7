#pragma once
// corvelan-sim --grade: one tuning per student from a class's CSV file, each
// run on the student's plant and its goals decided as --exercise does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exercise/exercise.h"
#include "sim_options.h"

namespace corvelan::sim {

// One student's row of the class file.
struct ClassRow {
    std::size_t line = 0;  // 1-based, in the file
    std::string student;   // trimmed
    double kp = 0;
    std::uint32_t tiMs = 0, tdMs = 0;  // the derived form
    std::optional<double> ki, kd;      // the explicit form
};

// The most a class file may hold.
inline constexpr std::size_t kMaxClassBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxClassRows = 10000;

// Reads a class file from text: a header alumno,kp,ti_ms,td_ms or
// alumno,kp,ki,kd, then one row per student. Fields may be quoted ("…",
// with "" for a quote) and are trimmed of spaces; numbers use a decimal
// point; blank lines are skipped; a UTF-8 byte-order mark and CR line ends
// are taken. Every row that does not parse goes to faults as "name:line:
// why" (Spanish) and is left out; false with error when the file cannot be
// read at all (no header, too many rows). Never throws on any input.
bool ParseClassFile(std::string_view text, std::string_view name, std::vector<ClassRow>& rows,
                    std::vector<std::string>& faults, std::string& error);

// Runs every row on ex (already read from exerciseFile) with options as
// the line gave them, writes the grading to out (CSV, or --table's text)
// and row faults to faults. A row whose tuning "Aplicar" would refuse, or
// that changes a key the file fixes, is a fault too.
void GradeClass(const exercise::Exercise& ex, const std::string& exerciseFile, const SimOptions& options,
                const std::vector<ClassRow>& rows, std::string& out, std::vector<std::string>& faults,
                std::string_view className);

// --reveal with --grade: each row's student and plant.
void RevealClass(const exercise::Exercise& ex, const std::vector<ClassRow>& rows, std::string& out);

}  // namespace corvelan::sim
