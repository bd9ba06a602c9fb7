/*
 * Turns an exercise file into the options of a simulated run, and writes goals and student plants
 * out as CSV or table text. ApplyExercise fills plant, form, schedule, seed and tuning in that
 * order and stops at the first fault with a line for the user. tuningGiven links it to GiveTuning:
 * once set, the tuning already in the options is kept and FixedKeyFault compares it with the keys
 * the file fixes. The row functions append to the caller's string, so the matching header has to
 * go out before them.
 */
#include "sim_exercise.h"

#include "control/tuning.h"
#include "core/formats.h"
#include "texts/language.h"
#include "texts/verdicttable.h"

namespace corvelan::sim {

// Steps write straight into o, so after a false return the options may be partly filled and must
// not be run. error is set on the failing paths and left alone on success.
bool ApplyExercise(const exercise::Exercise& ex, const std::string& fileName, SimOptions& o, std::string& error) {
    if (ex.hidden && !o.student) {
        error = "corvelan-sim: --exercise: " +
                texts::Fill(texts::Tx("%1 tiene la planta oculta (planta.oculta = true): dé --student ID, o --grade "
                                      "ARCHIVO para la clase"),
                            {fileName});
        return false;
    }
    SetPlantOptions(o, exercise::DrawPlant(ex, o.student.value_or("")));
    o.seconds = ex.seconds;
    o.manual = false;
    // The file's form, with the keys the line or the class row changes.
    if (const std::optional<exercise::FormChangeFault> fault =
            exercise::ApplyFormChange(ex.controller, o.formGiven, o.controller)) {
        error = "corvelan-sim: " + std::string(FormOptionName(fault->key)) + ": " + fault->why;
        return false;
    }
    // Events typed on the line would mix with the file's schedule, so both lists are emptied; they
    // run in parallel and have to be cleared together.
    o.events.clear();
    o.eventTexts.clear();
    o.schedule = run::ScheduleOf(ex);
    if (!o.seedGiven && ex.seed) o.seed = *ex.seed;
    // A given tuning stays as it is in o: the function ends in this block and the file's gains
    // below are not copied.
    if (o.tuningGiven) {
        if (const std::optional<std::string> fault = FixedKeyFault(ex.tuning, o)) {
            error = "corvelan-sim: --exercise: " + *fault;
            return false;
        }
        return true;
    }

    const exercise::ExerciseTuning& t = ex.tuning;
    o.kp = t.kp;
    o.tiMs = t.tiMs;
    o.tdMs = t.tdMs;
    // An engaged ki is what marks explicit gains, as FixedKeyFault reads it, so values left from
    // before must go or derived gains would pass for explicit ones.
    o.ki.reset();
    o.kd.reset();
    if (!t.autoGains) {
        o.ki = t.ki;
        o.kd = t.kd;
    }
    // The window makes the same check before it opens the file.
    if (const std::optional<std::string> fault = exercise::TuningFault(t)) {
        error = fileName + ": " + *fault;
        return false;
    }
    return true;
}

void SetPlantOptions(SimOptions& o, const exercise::ExercisePlant& plant) {
    o.plantK = plant.k;
    o.deadTimeMs = plant.deadTimeMs;
    o.noise = plant.noise;
    o.noLimit = !plant.limiter;
    o.stages = plant.stages;
    o.plantGain = plant.gain;
    o.measNoise = plant.measNoise;
}

// Replaces the five values as a set, so a nullopt ki and kd also wipe explicit gains set earlier.
// tuningGiven has to be set before ApplyExercise runs, or the file's tuning is loaded over this
// one.
void GiveTuning(SimOptions& o, double kp, std::uint32_t tiMs, std::uint32_t tdMs, std::optional<double> ki,
                std::optional<double> kd) {
    o.kp = kp;
    o.tiMs = tiMs;
    o.tdMs = tdMs;
    o.ki = ki;
    o.kd = kd;
    o.tuningGiven = true;
}

const char* FormOptionName(exercise::FormKey key) noexcept {
    switch (key) {
        case exercise::FormKey::DerivativeOn: return "--d-on";
        case exercise::FormKey::FilterMs: return "--d-filter";
        case exercise::FormKey::SpWeight: return "--sp-weight";
        case exercise::FormKey::AntiWindup: return "--antiwindup";
        case exercise::FormKey::TrackingMs: return "--tracking";
        case exercise::FormKey::Bumpless: return "--bumpless";
    }
    return "";
}

// Goes through kp, then the times, then the explicit gains, and returns at the first mismatch, so
// one fault hides later ones. Values are compared exactly, with no tolerance.
std::optional<std::string> FixedKeyFault(const exercise::ExerciseTuning& t, const SimOptions& o) {
    using exercise::TuningKey;
    if (t.locked || t.fixed == 0) return std::nullopt;
    // Bit n of t.fixed belongs to the key whose enumerator has value n: a mask of 5 (binary 101)
    // fixes the keys valued 0 and 2.
    const auto fixed = [&t](TuningKey key) { return (t.fixed & (1u << static_cast<unsigned>(key))) != 0; };
    const auto fault = [](TuningKey key, const std::string& file, const std::string& given) {
        return texts::Fill(texts::Tx("%1: el ejercicio lo fija en %2 (sintonia.fijos), y aquí %3"),
                           {exercise::TuningKeyName(key), file, given});
    };
    // The reader allows ti_ms and td_ms fixed only with derived gains, ki
    // and kd only with explicit ones.
    if (fixed(TuningKey::Kp) && o.kp != t.kp) {
        return fault(TuningKey::Kp, ShortestDouble(t.kp), texts::Fill(texts::Tx("vale %1"), {ShortestDouble(o.kp)}));
    }
    for (TuningKey key : {TuningKey::TiMs, TuningKey::TdMs}) {
        if (!fixed(key)) continue;
        const std::uint32_t file = key == TuningKey::TiMs ? t.tiMs : t.tdMs;
        // With explicit gains the times play no part, so a fixed time counts as changed even if o
        // still holds the same number.
        if (o.ki) {
            return fault(key, std::to_string(file),
                         texts::Tx("las ganancias son explícitas (ki y kd), que no lo respetan"));
        }
        const std::uint32_t given = key == TuningKey::TiMs ? o.tiMs : o.tdMs;
        if (given != file) {
            return fault(key, std::to_string(file), texts::Fill(texts::Tx("vale %1"), {std::to_string(given)}));
        }
    }
    for (TuningKey key : {TuningKey::Ki, TuningKey::Kd}) {
        if (!fixed(key)) continue;
        const double file = key == TuningKey::Ki ? t.ki : t.kd;
        if (!o.ki) {
            return fault(key, ShortestDouble(file),
                         texts::Tx("las ganancias se derivan de ti_ms y td_ms, que no lo respetan"));
        }
        // ki was found engaged just above and kd is read on the strength of that, so the two must
        // be set as a pair.
        const double given = key == TuningKey::Ki ? *o.ki : *o.kd;
        if (given != file) {
            return fault(key, ShortestDouble(file), texts::Fill(texts::Tx("vale %1"), {ShortestDouble(given)}));
        }
    }
    return std::nullopt;
}

const char* RevealHeader() noexcept { return "alumno,k,tiempo_muerto_ms,ruido,etapas,ganancia,ruido_medida,limitador\n"; }

void AppendRevealRow(std::string& out, std::string_view student, const exercise::ExercisePlant& p) {
    out += CsvField(student);
    out += ',' + ShortestDouble(p.k) + ',' + std::to_string(p.deadTimeMs) + ',' + ShortestDouble(p.noise) + ',' +
           std::to_string(p.stages) + ',' + ShortestDouble(p.gain) + ',' + ShortestDouble(p.measNoise) +
           (p.limiter ? ",si\n" : ",no\n");
}

std::string CsvField(std::string_view text) {
    // Line breaks count too, because a bare one would end the record. For example a,"b" comes out
    // as "a,""b""".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string GoalsOutput(const std::vector<exercise::GoalCheck>& checks, const SimOptions& options, bool& allPassed) {
    std::string out;
    if (options.table) {
        if (options.student) out += texts::Fill(texts::Tx("Alumno: %1"), {*options.student}) + "\n";
        out += texts::VerdictTable(checks);
    } else {
        out = GoalCheckHeader();
        for (const exercise::GoalCheck& c : checks) AppendGoalCheckRow(out, c);
    }
    // Starts true, so an empty list of checks counts as passed; one failed check makes it false
    // for good.
    allPassed = true;
    for (const exercise::GoalCheck& c : checks) allPassed = allPassed && c.passed;
    return out;
}

const char* GoalCheckHeader() noexcept { return "objetivo,escalon,metrica,limite,valor,cumple\n"; }

void AppendGoalCheckRow(std::string& out, const exercise::GoalCheck& c) {
    out += std::to_string(c.goal);
    out += ',';
    // A goal on a load change names it p1, p2, ...; one on the loop "lazo".
    out += c.OnLoop() ? std::string("lazo") : c.load != 0 ? "p" + std::to_string(c.load) : std::to_string(c.step);
    out += ',';
    out += c.key;
    out += ',';
    out += ShortestDouble(c.limit);
    out += ',';
    // An undefined value leaves nothing between the two commas, so the row keeps its six fields.
    if (c.value) out += ShortestDouble(*c.value);
    out += c.passed ? ",si\n" : ",no\n";
}

}  // namespace corvelan::sim
