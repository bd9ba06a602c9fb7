#include "sim_grade.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "control/tuning.h"
#include "run/goals.h"
#include "core/formats.h"
#include "core/text.h"
#include "sim_exercise.h"
#include "simulator.h"
#include "texts/runtexts.h"
#include "texts/verdicttable.h"

namespace corvelan::sim {
namespace {

// One line's fields; false with why for a quote left open or text after a
// closing quote.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& why) {
    fields.clear();
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field += line[i++];
            }
            if (!closed) {
                why = "unas comillas no se cierran en la línea";
                return false;
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < line.size() && line[i] != ',') {
                why = "sobra texto tras unas comillas cerradas";
                return false;
            }
        } else {
            const std::size_t end = std::min(line.find(',', i), line.size());
            field = TrimBlanks(line.substr(i, end - i));
            i = end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

// A field as a message quotes it: one line, not too long.
std::string Shown(std::string_view s) { return "'" + ShownText(s, 40) + "'"; }

std::string NumberFault(const std::string& column, std::string_view text) {
    std::string why = column + " " + Shown(text) + " no es un número";
    if (text.find(',') != std::string_view::npos) why += "; los números llevan punto decimal (8.5, no 8,5)";
    return why;
}

enum class Form { Derived, Explicit };

// Reads one row; false with why.
bool ReadRow(const std::vector<std::string>& f, Form form, ClassRow& row, std::string& why) {
    if (f.size() != 4) {
        why = "la fila tiene " + std::to_string(f.size()) + " campos y la cabecera 4";
        if (f.size() > 4) why += "; ¿un decimal con coma? Los números llevan punto (8.5, no 8,5)";
        return false;
    }
    row.student = f[0];
    if (const std::optional<std::string> fault = exercise::StudentFault(row.student)) {
        why = *fault;
        return false;
    }
    if (!ParseFloat(f[1], row.kp, ".")) {
        why = NumberFault("kp", f[1]);
        return false;
    }
    if (form == Form::Derived) {
        for (int c = 2; c <= 3; ++c) {
            std::int32_t ms = 0;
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
        row.ki = ki;
        row.kd = kd;
    }
    const DerivedGains g = row.ki ? DerivedGains{*row.ki, *row.kd} : DeriveGains(row.kp, row.tiMs, row.tdMs);
    if (const std::optional<std::string> fault = CheckGainSet(row.kp, g.Ki, g.Kd)) {
        why = *fault;
        return false;
    }
    return true;
}

SimOptions RowOptions(const SimOptions& base, const ClassRow& row) {
    SimOptions o = base;
    o.student = row.student;
    o.kp = row.kp;
    o.tiMs = row.tiMs;
    o.tdMs = row.tdMs;
    o.ki = row.ki;
    o.kd = row.kd;
    o.tuningGiven = true;
    return o;
}

}  // namespace

bool ParseClassFile(std::string_view text, std::string_view name, std::vector<ClassRow>& rows,
                    std::vector<std::string>& faults, std::string& error) {
    rows.clear();
    faults.clear();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string where(name);
    std::optional<Form> form;
    std::set<std::string> seen;
    std::vector<std::string> fields;
    std::size_t lineNo = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (TrimBlanks(line).empty()) continue;
        const std::string prefix = where + ":" + std::to_string(lineNo) + ": ";
        std::string why;
        if (!form) {
            if (!SplitFields(line, fields, why)) {
                error = prefix + "cabecera: " + why;
                return false;
            }
            const std::vector<std::string> derived = {"alumno", "kp", "ti_ms", "td_ms"};
            const std::vector<std::string> explicitGains = {"alumno", "kp", "ki", "kd"};
            if (fields == derived) {
                form = Form::Derived;
            } else if (fields == explicitGains) {
                form = Form::Explicit;
            } else {
                error = prefix + "la cabecera debe ser alumno,kp,ti_ms,td_ms o alumno,kp,ki,kd";
                return false;
            }
            continue;
        }
        if (rows.size() + faults.size() == kMaxClassRows) {
            error = prefix + "demasiadas filas (más de " + std::to_string(kMaxClassRows) + ")";
            return false;
        }
        ClassRow row;
        row.line = lineNo;
        if (!SplitFields(line, fields, why) || !ReadRow(fields, *form, row, why)) {
            faults.push_back(prefix + why);
            continue;
        }
        if (!seen.insert(row.student).second) {
            faults.push_back(prefix + "el alumno " + Shown(row.student) + " ya tiene una fila antes");
            continue;
        }
        rows.push_back(std::move(row));
    }
    if (!form) {
        error = where + ": el archivo está vacío; se esperaba la cabecera alumno,kp,ti_ms,td_ms o alumno,kp,ki,kd";
        return false;
    }
    return true;
}

void GradeClass(const exercise::Exercise& ex, const std::string& exerciseFile, const SimOptions& options,
                const std::vector<ClassRow>& rows, std::string& out, std::vector<std::string>& faults,
                std::string_view className) {
    struct Tally {
        std::string student;
        texts::GoalTally goals;
    };
    std::vector<Tally> tallies;
    if (!options.table) out += "alumno," + std::string(GoalCheckHeader());
    for (const ClassRow& row : rows) {
        SimOptions o = RowOptions(options, row);
        const std::string prefix = std::string(className) + ":" + std::to_string(row.line) + ": ";
        if (const std::optional<std::string> fault = FixedKeyFault(ex.tuning, o)) {
            faults.push_back(prefix + *fault);
            continue;
        }
        std::string error;
        if (!ApplyExercise(ex, exerciseFile, o, error)) {
            faults.push_back(prefix + error);
            continue;
        }
        Simulator simulator(o);
        // The loop as the run starts it: the row's tuning and the file's form on the student's plant.
        const analysis::LoopSpec loop = simulator.LinearLoop();
        const std::vector<exercise::GoalCheck> checks = run::CheckRunGoals(ex, simulator.RunMetrics(), loop);
        tallies.push_back(Tally{row.student, texts::TallyGoals(checks)});
        if (options.table) {
            out += "Alumno: " + row.student + "\n" + texts::VerdictTable(checks) + "\n";
            continue;
        }
        const std::string field = CsvField(row.student) + ",";
        for (const exercise::GoalCheck& c : checks) {
            out += field;
            AppendGoalCheckRow(out, c);
        }
    }
    if (options.table) {
        std::size_t width = 6;
        for (const Tally& t : tallies) width = std::max(width, Utf8Chars(t.student));
        out += "Resumen\n";
        for (const Tally& t : tallies) {
            out += t.student + std::string(width - Utf8Chars(t.student) + 2, ' ') + texts::TallyText(t.goals) + "\n";
        }
        return;
    }
    out += "\nalumno,cumplidos,total\n";
    for (const Tally& t : tallies) {
        // Goals as the file writes them, as the table counts them.
        out += CsvField(t.student) + "," + std::to_string(t.goals.goalsMet) + "," + std::to_string(t.goals.goals) + "\n";
    }
}

void RevealClass(const exercise::Exercise& ex, const std::vector<ClassRow>& rows, std::string& out) {
    out += RevealHeader();
    for (const ClassRow& row : rows) AppendRevealRow(out, row.student, exercise::DrawPlant(ex, row.student));
}

}  // namespace corvelan::sim
