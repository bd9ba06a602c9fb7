#pragma once
// corvelan-sim --grade: one tuning per student from a class's CSV file, each
// run on the student's plant and its goals decided as --exercise does.
#include <string>
#include <string_view>
#include <vector>

#include "exercise/classfile.h"
#include "exercise/exercise.h"
#include "sim_options.h"

namespace corvelan::sim {

// The class as the teacher gives it: the file's rows, the identifiers of the
// rows it refused, and the roster when --roster gives one.
struct ClassInput {
    std::string name;  // the class file's name, for messages
    std::vector<exercise::ClassRow> rows;
    std::vector<std::string> refused;
    std::string rosterName;
    std::vector<exercise::RosterEntry> roster;  // empty without --roster
};

// Runs every row on ex (already read from exerciseFile) with options as
// the line gave them, writes the grading to out (CSV, or --table's text)
// and row faults to faults. A row whose tuning "Aplicar" would refuse, that
// changes a key the file fixes, or whose student is not on the roster is a
// fault too. With a roster the summary follows the roster's order and shows
// each listed student without a graded row as "sin entrega" (no row) or
// "fila rechazada".
void GradeClass(const exercise::Exercise& ex, const std::string& exerciseFile, const SimOptions& options,
                const ClassInput& cls, std::string& out, std::vector<std::string>& faults);

// --reveal with --grade: each row's student and plant.
void RevealClass(const exercise::Exercise& ex, const std::vector<exercise::ClassRow>& rows, std::string& out);

}  // namespace corvelan::sim
