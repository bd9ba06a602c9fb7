#pragma once
// An exercise a teacher writes as a TOML file: the plant, the start tuning,
// a set-point schedule and the goals each step must meet. Qt-free; read by
// the window and by corvelan-sim alike.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/pid.h"
#include "control/tuning.h"

namespace corvelan::exercise {

// Metrics a goal may bound, one per goal key. The first four are a step's
// only, MaxDev and RecoveryMs a load change's only, TotalVariation and MaxDu
// apply to both. The last three are the loop's robustness (its linear part
// in frequency, the student's tuning and form on the true plant): Ms, the
// gain margin (a ratio) and the phase margin (degrees), in a goal that
// names no segment.
enum class Metric {
    RiseMs, PeakMs, OvershootPct, SettlingMs, Iae, Ise, Itae, MaxDev, RecoveryMs, TotalVariation, MaxDu,
    Ms, GainMargin, PhaseMarginDeg
};

// Whether a goal on a step, on a load change, or on the loop itself may
// bound the metric.
bool MetricOfSteps(Metric m) noexcept;
bool MetricOfLoads(Metric m) noexcept;
bool MetricOfLoop(Metric m) noexcept;
// The margins' limits are minimums: met when the value is at least the
// limit. Every other limit is a maximum.
bool MetricIsMinimum(Metric m) noexcept;

// The goal key of a metric as written in the file ("sobrepaso_max", ...).
std::string_view MetricKey(Metric m) noexcept;
// The metric a goal key names; nullopt for any other key.
std::optional<Metric> MetricFromKey(std::string_view key) noexcept;

// Schedules are taken on the loop's nominal 10 ms tick: a step at t_s
// applies after round(t_s * 100) ticks.
inline constexpr std::uint32_t kTicksPerSecond = 100;

struct ExercisePlant {
    double k = 0.01;               // the plant's K, 0.001 .. 0.065
    std::uint32_t deadTimeMs = 0;  // 0 .. 5000
    double noise = 0;              // 0 .. 10
    bool limiter = true;           // set-point limiter K 0.1 (on) or 1.0 (off)
    int stages = 1;                // equal RC stages in series, 1 .. 4
    double gain = 1;               // process gain, 0.1 .. 10
    double measNoise = 0;          // measurement noise, standard deviation in %, 0 .. 5
    bool real = false;             // runs on the connected RC board, not on the simulated plant
};

// A plant key of a hidden plant: each student's value is drawn from
// [lo, hi]; lo == hi where the file gives a single value.
struct PlantRange {
    double lo = 0, hi = 0;
};

// [planta] with oculta = true: the range of every drawn key, the default
// (as a range of one value) where the file leaves it out. limitador is not
// drawn: it stays in ExercisePlant.
struct HiddenPlant {
    PlantRange k{0.01, 0.01}, deadTimeMs{0, 0}, noise{0, 0}, stages{1, 1}, gain{1, 1}, measNoise{0, 0};
};

// The tuning keys fijos may name, in the order the manual lists them.
enum class TuningKey { Kp, TiMs, TdMs, Ki, Kd };
inline constexpr int kTuningKeyCount = 5;
// "kp", "ti_ms", "td_ms", "ki", "kd".
std::string_view TuningKeyName(TuningKey key) noexcept;

// Start tuning. Ki and Kd are always filled: derived from Kp, TI and TD when
// autoGains is set, as "Aplicar" does with "Auto" checked; otherwise as
// given, or derived when the file leaves them out, as the window's boxes
// keep the last derived gains when "Auto" is unchecked.
struct ExerciseTuning {
    double kp = kStartKp;
    std::uint32_t tiMs = kStartTiMs, tdMs = kStartTdMs;
    bool autoGains = true;  // the "Auto" check box
    double ki = 20.0;       // 1/s
    double kd = 0.8;        // s
    bool locked = false;    // the student may not change the tuning
    unsigned fixed = 0;     // bit (1 << TuningKey) per key of fijos; all when locked

    bool IsFixed(TuningKey key) const noexcept {
        return locked || (fixed & (1u << static_cast<unsigned>(key))) != 0;
    }
    bool AnyFixed() const noexcept { return locked || fixed != 0; }
};

// The controller's form, from [controlador]; every default is the plain law.
struct ExerciseController {
    PidOptions options;
    bool locked = false;  // the student may not change the form
};

enum class ControlMode { Manual, Auto };

struct ExerciseStep {
    double timeS = 0;                  // as written
    std::uint64_t tick = 0;            // ticks run before the step applies
    double setpoint = 0;               // percent, 0 .. 100
    std::optional<ControlMode> mode;   // switched at the step; unset keeps the mode
};

// A change of the plant's load, from [[perturbacion]].
struct ExerciseLoad {
    double timeS = 0;        // as written
    std::uint64_t tick = 0;  // ticks run before it applies
    double load = 0;         // percent, -100 .. 100
};

// One measured segment of the run: a step, or a load change on a tick no
// step starts (one on a step's tick belongs to the step's segment).
struct ExerciseSegment {
    bool load = false;
    int index = 1;           // 1-based among the steps, or among the loads
    std::uint64_t tick = 0;  // ticks run before it starts
};

struct GoalLimit {
    std::string key;  // as written, e.g. "sobrepaso_max"
    Metric metric = Metric::RiseMs;
    double limit = 0;  // passes when the metric is defined and <= limit (>= for a minimum)
};

struct ExerciseGoal {
    int step = 1;                   // 1-based index into steps; 0 for a goal on a load or on the loop
    int load = 0;                   // 1-based index into loads; 0 for a goal on a step or on the loop
    std::vector<GoalLimit> limits;  // in the order written in the file
    // A robustness goal: no escalon or perturbacion, only MetricOfLoop keys.
    bool OnLoop() const noexcept { return step == 0 && load == 0; }
};

struct Exercise {
    std::string title;
    std::string statement;  // may be empty
    // The plant; for a hidden one, its limitador (the other keys are drawn
    // per student by DrawPlant).
    ExercisePlant plant;
    std::optional<HiddenPlant> hidden;  // set by oculta = true; the file then has a seed
    ExerciseTuning tuning;
    ExerciseController controller;
    double seconds = 0;                 // run length, (0, 1000000]
    std::optional<std::uint64_t> seed;  // noise generator; unset: the program's own
    std::vector<ExerciseStep> steps;    // at least one, strictly later ticks, before the end
    std::vector<ExerciseLoad> loads;    // may be empty; strictly later ticks, before the end
    std::vector<ExerciseGoal> goals;    // may be empty

    // Ticks of the whole run: round(seconds * 100).
    std::uint64_t RunTicks() const noexcept;
    // The run's segments in time order; with no loads, one per step.
    std::vector<ExerciseSegment> Segments() const;
    // The 0-based place of a goal's segment in Segments(); nullopt for a
    // load that shares a step's tick (the reader refuses goals on those).
    std::optional<std::size_t> SegmentOf(const ExerciseGoal& goal) const;
};

// The 0-based place of a goal's segment in segments (an exercise's
// Segments()); nullopt when it has none.
std::optional<std::size_t> SegmentIndex(const std::vector<ExerciseSegment>& segments, const ExerciseGoal& goal) noexcept;

// The exercise's keys as a teacher names them, a table's keys after its name
// and a dot ("planta.k", "objetivo.sobrepaso_max"), top-level keys bare
// ("titulo"): exactly the keys the reader accepts, from the lists it checks
// them against.
std::vector<std::string> ExerciseKeyNames();

// FNV-1a, 64 bits, over the identifier's bytes (UTF-8 as given).
std::uint64_t StudentHash(std::string_view student) noexcept;

// The seed of a student's plant: StudentHash(student) XOR the file's semilla.
std::uint64_t StudentSeed(const Exercise& ex, std::string_view student) noexcept;

// The student's plant: for a hidden plant, each key drawn from its range by
// a Xoshiro256Plus seeded with StudentSeed, one draw per key in the order k,
// tiempo_muerto_ms, ruido, etapas, ganancia, ruido_medida (a fixed key takes
// its draw too, so fixing one key does not move the others): a number is
// lo + u (hi - lo), a whole-number key lo + floor(u (hi - lo + 1)), with u
// uniform on [0, 1). Otherwise the file's plant, whoever asks.
ExercisePlant DrawPlant(const Exercise& ex, std::string_view student);

// Why an identifier cannot name a student, in Spanish; nullopt when it can:
// not empty, at most kMaxStudentChars characters, valid UTF-8 (no overlong
// forms, surrogates or code points above U+10FFFF), no control characters
// (C0, DEL or C1), no accent written apart from its letter (the decomposed
// form of "é", which would be another student than the composed one), and
// no spaces at either end (callers trim them).
inline constexpr std::size_t kMaxStudentChars = 80;
std::optional<std::string> StudentFault(std::string_view student);

// Limits on what a file may hold, so that text from outside cannot make the
// reader or the window work without bound.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxTitleChars = 120;
inline constexpr std::size_t kMaxStatementChars = 10000;
inline constexpr std::size_t kMaxSteps = 1000;
inline constexpr std::size_t kMaxLoads = 1000;
inline constexpr std::size_t kMaxGoals = 1000;
// Dots in keys and table names, all counted together. Each is one more level
// of tables, and the TOML library builds and frees those levels by
// recursion: thousands would overflow the stack.
inline constexpr std::size_t kMaxKeyDots = 256;

// Reads an exercise from TOML text; name is the file name shown in messages.
// On success fills out and returns true. On failure leaves out untouched and
// sets error to one Spanish line, "name:line:column: message" naming the
// key. Columns count characters (code points) from 1. Any thread.
bool ParseExercise(std::string_view text, std::string_view name, Exercise& out, std::string& error) noexcept;

// Reads at most kMaxFileBytes from path and parses them; errors of the file
// itself read "path: message" and say what is wrong with it (missing, a
// dangling link, not a regular file, no permission...). Never blocks on a
// pipe or a device.
bool LoadExerciseFile(const std::filesystem::path& path, Exercise& out, std::string& error) noexcept;

// The check "Aplicar" makes, on the tuning the file sets: nullopt when it
// may reach the loop, else "sintonia: <why>". Both programs refuse such a
// file before anything changes. Follows the process-wide FormatSettings.
std::optional<std::string> TuningFault(const ExerciseTuning& t);

}  // namespace corvelan::exercise
