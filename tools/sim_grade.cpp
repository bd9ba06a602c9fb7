/*
 * Grades a class by running one simulation per accepted row and collecting a tally per student.
 * GradeClass copies the line's options, lays the row's tuning and form over them, lets
 * ApplyExercise add the exercise, and checks the goals on the run's metrics. Goal rows are written
 * as the runs finish; the summary is built afterwards from the tallies, the graded list and the
 * refused set filled on the way. RevealClass runs nothing and just prints the plants.
 */
#include "sim_grade.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/text.h"
#include "run/goals.h"
#include "sim_exercise.h"
#include "simulator.h"
#include "texts/runtexts.h"
#include "texts/language.h"
#include "texts/verdicttable.h"

namespace corvelan::sim {
namespace {

// Works on a copy, so one row's values don't leak into the next. Setting student here is what
// makes ApplyExercise draw that student's plant.
SimOptions RowOptions(const SimOptions& base, const exercise::ClassRow& row) {
    SimOptions o = base;
    o.student = row.student;
    GiveTuning(o, row.kp, row.tiMs, row.tdMs, row.ki, row.kd);
    // The row's form columns over the line's form options.
    exercise::FormChange& f = o.formGiven;
    // An empty column leaves the line's option in force: with --d-filter 50 on the line, a row
    // without a filter keeps 50 in formGiven and one with 80 puts 80 there.
    const exercise::FormChange& r = row.form;
    if (r.dOn) f.dOn = r.dOn;
    if (r.filterMs) f.filterMs = r.filterMs;
    if (r.spWeight) f.spWeight = r.spWeight;
    if (r.windup) f.windup = r.windup;
    if (r.trackingMs) f.trackingMs = r.trackingMs;
    if (r.bumpless) f.bumpless = r.bumpless;
    return o;
}

std::string Quoted(std::string_view s) { return "'" + ShownText(s, 40) + "'"; }

// The summary's line for a student: a tally, or why there is none.
struct SummaryLine {
    std::string student;
    std::optional<texts::GoalTally> goals;
    const char* none = "";  // "sin entrega" or "fila rechazada" when goals is empty
};

}  // namespace

void GradeClass(const exercise::Exercise& ex, const std::string& exerciseFile, const SimOptions& options,
                const ClassInput& cls, std::string& out, std::vector<std::string>& faults) {
    std::map<std::string, texts::GoalTally, std::less<>> tallies;
    std::vector<std::string> graded;  // in the file's order
    std::set<std::string, std::less<>> listed;
    for (const exercise::RosterEntry& e : cls.roster) listed.insert(e.student);
    // Starts with the rows the class reader turned down; the loop adds its own, so the summary can
    // tell a refused row from a missing one.
    std::set<std::string, std::less<>> refused(cls.refused.begin(), cls.refused.end());

    if (!options.table) out += "alumno," + std::string(GoalCheckHeader());
    for (const exercise::ClassRow& row : cls.rows) {
        const std::string prefix = cls.name + ":" + std::to_string(row.line) + ": ";
        // An empty roster lets everyone through. The student is not added to refused because the
        // summary walks the roster and would not reach the name.
        if (!cls.roster.empty() && !listed.contains(row.student)) {
            std::string why = texts::Fill(texts::Tx("el alumno %1 no está en la lista %2; no se califica"),
                                          {Quoted(row.student), cls.rosterName});
            if (const std::optional<std::string> near = exercise::ClosestListed(cls.roster, row.student)) {
                why += texts::Fill(texts::Tx(". ¿Quiso decir «%1»?"), {*near});
            }
            faults.push_back(prefix + why);
            continue;
        }
        SimOptions o = RowOptions(options, row);
        // This check and the form check below run ahead of ApplyExercise, which repeats them but
        // words its faults for the command line; here the message names the class file's line and
        // the form's key.
        if (const std::optional<std::string> fault = FixedKeyFault(ex.tuning, o)) {
            faults.push_back(prefix + *fault);
            refused.insert(row.student);
            continue;
        }
        if (const std::optional<exercise::FormChangeFault> fault =
                exercise::ApplyFormChange(ex.controller, o.formGiven, o.controller)) {
            faults.push_back(prefix + std::string(exercise::FormKeyName(fault->key)) + ": " + fault->why);
            refused.insert(row.student);
            continue;
        }
        std::string error;
        if (!ApplyExercise(ex, exerciseFile, o, error)) {
            faults.push_back(prefix + error);
            refused.insert(row.student);
            continue;
        }
        Simulator simulator(o);
        // The loop as the run starts it: the row's tuning and form on the student's plant.
        const analysis::LoopSpec loop = simulator.LinearLoop();
        const std::vector<exercise::GoalCheck> checks = run::CheckRunGoals(ex, simulator.RunMetrics(), loop);
        tallies.emplace(row.student, texts::TallyGoals(checks));
        graded.push_back(row.student);
        if (options.table) {
            out += texts::Fill(texts::Tx("Alumno: %1"), {row.student}) + "\n" + texts::VerdictTable(checks) + "\n";
            continue;
        }
        const std::string field = CsvField(row.student) + ",";
        for (const exercise::GoalCheck& c : checks) {
            out += field;
            AppendGoalCheckRow(out, c);
        }
    }

    std::vector<SummaryLine> summary;
    if (cls.roster.empty()) {
        for (const std::string& s : graded) summary.push_back(SummaryLine{s, tallies.at(s)});
    } else {
        for (const exercise::RosterEntry& e : cls.roster) {
            // The tally is looked up first, so a student with a graded row shows its result even
            // if another row was refused.
            const auto it = tallies.find(e.student);
            if (it != tallies.end()) {
                summary.push_back(SummaryLine{e.student, it->second});
            } else {
                summary.push_back(
                    SummaryLine{e.student, std::nullopt, refused.contains(e.student) ? "fila rechazada" : "sin entrega"});
            }
        }
    }
    if (options.table) {
        // Width counts characters, not bytes, so accented names line up. With a longest name of 9,
        // a name of 4 gets 9 - 4 + 2 = 7 spaces.
        std::size_t width = 6;
        for (const SummaryLine& s : summary) width = std::max(width, Utf8Chars(s.student));
        out += std::string(texts::Tx("Resumen")) + "\n";
        for (const SummaryLine& s : summary) {
            out += s.student + std::string(width - Utf8Chars(s.student) + 2, ' ') +
                   (s.goals ? texts::TallyText(*s.goals) : std::string(texts::Tx(s.none))) + "\n";
        }
        return;
    }
    // The blank line parts this second CSV table from the goal rows. A student without a tally
    // gets the untranslated reason in the count column and the exercise's own number of goals as
    // total.
    out += "\nalumno,cumplidos,total\n";
    for (const SummaryLine& s : summary) {
        // Goals as the file writes them, as the table counts them.
        out += CsvField(s.student) + "," + (s.goals ? std::to_string(s.goals->goalsMet) : std::string(s.none)) + "," +
               std::to_string(s.goals ? s.goals->goals : ex.goals.size()) + "\n";
    }
}

// Passes DrawPlant the same exercise and identifier as ApplyExercise does when grading. No roster
// or tuning check is made, so rows that GradeClass would turn down are listed too.
void RevealClass(const exercise::Exercise& ex, const std::vector<exercise::ClassRow>& rows, std::string& out) {
    out += RevealHeader();
    for (const exercise::ClassRow& row : rows) AppendRevealRow(out, row.student, exercise::DrawPlant(ex, row.student));
}

}  // namespace corvelan::sim
