#pragma once
// corvelan-sim --exercise: an exercise file run as the same options given by
// hand, and its goals decided from the run's step metrics.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/step_metrics.h"
#include "exercise/checker.h"
#include "exercise/exercise.h"
#include "exercise/formchange.h"
#include "sim_options.h"

namespace corvelan::sim {

// Fills options as by hand: --plant-k, --dead-time, --noise, --no-limit,
// --seconds, [controlador] as --d-on, --d-filter, --sp-weight, --antiwindup,
// --tracking and --bumpless (each changed where options.formGiven gives it,
// unless the file locks the form), and the file's schedule (its steps, modes and
// loads, as the window plays them); the tuning (derived as "Auto" or explicit) unless
// options.tuningGiven, the seed unless options.seedGiven. The file's tuning goes through the window's
// gain check; on a fault returns false with one Spanish line naming the file.
// The plant is DrawPlant's for options.student (the file's for a plain one);
// a hidden plant without a student is refused, and so is a tuning given
// that changes a key the file fixes (sintonia.fijos).
bool ApplyExercise(const exercise::Exercise& ex, const std::string& fileName, SimOptions& options,
                   std::string& error);

// The plant options a file's plant sets: --plant-k, --dead-time, --noise,
// --no-limit, --stages, --plant-gain and --meas-noise.
void SetPlantOptions(SimOptions& options, const exercise::ExercisePlant& plant);

// A whole tuning as given on the line: derived from kp, tiMs and tdMs, or
// explicit with ki and kd.
void GiveTuning(SimOptions& options, double kp, std::uint32_t tiMs, std::uint32_t tdMs, std::optional<double> ki,
                std::optional<double> kd);

// The line's option for a key of the controller's form: "--d-on", ...
const char* FormOptionName(exercise::FormKey key) noexcept;

// Whether a tuning given (options.tuningGiven) keeps the keys the file fixes
// with fijos: nullopt, or "kp: ..." in Spanish naming the key, its value in
// the file and what was given. bloqueada = true fixes nothing here: the
// headless run is the teacher's tool for trying tunings on a locked file.
std::optional<std::string> FixedKeyFault(const exercise::ExerciseTuning& t, const SimOptions& options);

// --reveal: alumno,k,tiempo_muerto_ms,ruido,etapas,ganancia,ruido_medida,limitador
// and a student's row (limitador si or no).
const char* RevealHeader() noexcept;
void AppendRevealRow(std::string& out, std::string_view student, const exercise::ExercisePlant& plant);

// The goals of a run checked (CheckRunGoals) as --exercise prints them: the
// CSV rows, or with --table the verdicts' table. allPassed tells whether
// every goal was met.
std::string GoalsOutput(const std::vector<exercise::GoalCheck>& checks, const SimOptions& options, bool& allPassed);

// A CSV field: as it is, or between quotes (with quotes doubled) when it
// holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

// objetivo,escalon,metrica,limite,valor,cumple; numbers in the shortest form
// that reads back, valor empty where undefined, cumple "si" or "no".
const char* GoalCheckHeader() noexcept;
void AppendGoalCheckRow(std::string& out, const exercise::GoalCheck& check);

}  // namespace corvelan::sim
