/*
 * Searches for a tuning that meets an exercise's goals by running the exercise with one candidate
 * after another. CheckExercise builds a Checker for one plant, or for each sampled student, and
 * Search feeds Try the file's own tuning, then the rules' rows, then grids around the best so far.
 * Try is the one gate: it applies the file's fixed keys, drops repeats and refused tunings, runs
 * the simulator, scores a Trial and updates the best. The run count and the set of tried tunings
 * are shared by these steps, so their order decides what the run limit leaves out.
 */
#include "sim_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "analysis/tuning_rules.h"
#include "control/tuning.h"
#include "core/formats.h"
#include "run/goals.h"
#include "sim_exercise.h"
#include "simulator.h"
#include "texts/language.h"
#include "texts/runtexts.h"
#include "texts/verdicttable.h"

namespace corvelan::sim {
namespace {

// A tuning as the station's boxes take it; ki and kd are set for a file
// with explicit gains.
struct Tuning {
    double kp = 0;
    // Both end at 0 in a file with explicit gains: Try turns them into ki and kd where those are
    // not given.
    std::uint32_t tiMs = 0, tdMs = 0;
    std::optional<double> ki, kd;
};

struct Trial {
    std::string origin;
    Tuning tuning;
    std::vector<exercise::GoalCheck> checks;
    texts::GoalTally tally;
    double iae = 0;   // over every segment of the run
    double miss = 0;  // how far the failed limits are, relative to each limit

    bool Passed() const { return tally.goalsMet == tally.goals; }
};

// Ranks a before b: tunings that meet every goal by IAE; the others by the
// goals and limits they meet, then by how far they miss.
bool Better(const Trial& a, const Trial& b) {
    // Strict comparisons throughout: two equal trials rank neither way, which std::sort requires
    // and which makes Try keep the earlier one. Between failures, 3 goals met with a large miss
    // beat 2 met with a small one, and IAE only settles full ties.
    if (a.Passed() != b.Passed()) return a.Passed();
    if (!a.Passed()) {
        if (a.tally.goalsMet != b.tally.goalsMet) return a.tally.goalsMet > b.tally.goalsMet;
        if (a.tally.limitsMet != b.tally.limitsMet) return a.tally.limitsMet > b.tally.limitsMet;
        if (a.miss != b.miss) return a.miss < b.miss;
    }
    return a.iae < b.iae;
}

// Steps of about the square root of 2, so a Kp of 2 is tried at 1, 1.41, 2, 2.82 and 4. The fine
// factors reach about half way, in ratio, to the coarse neighbours: 2 x 1.19 = 2.38. Both lists
// must hold an exact 1, because Grid uses that entry for an axis it may not move.
constexpr std::array<double, 5> kCoarse = {0.5, 0.707, 1, 1.41, 2};
constexpr std::array<double, 5> kFine = {0.84, 0.917, 1, 1.09, 1.19};

// Three significant digits: the figures a student types.
double Round3(double x) {
    // Zero, negative, infinite and NaN values pass through unchanged. Otherwise 0.012345 becomes
    // 0.0123.
    if (!(x > 0) || !std::isfinite(x)) return x;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return std::strtod(text, nullptr);
}

// Whole milliseconds first, then three digits: 1237.4 gives 1237 and then 1240. Anything not above
// zero, NaN included, gives 0, and the upper bound is applied before the cast to an unsigned
// integer.
std::uint32_t RoundMs(double ms) {
    if (!(ms > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(Round3(std::round(ms)), double{MaxPidTimeMs} * 100));
}

class Checker {
public:
    Checker(const exercise::Exercise& ex, const std::string& fileName, const SimOptions& options,
            std::optional<std::string> student, bool stopAtFirst)
        : ex_(ex), fileName_(fileName), options_(options), student_(std::move(student)), stopAtFirst_(stopAtFirst) {}

    // The best trial found; nullopt when no tuning could be run at all.
    std::optional<Trial> Search(std::vector<Trial>& passed) {
        const exercise::ExerciseTuning& file = ex_.tuning;
        Try("archivo", Tuning{file.kp, file.tiMs, file.tdMs,
                              file.autoGains ? std::nullopt : std::optional<double>(file.ki),
                              file.autoGains ? std::nullopt : std::optional<double>(file.kd)});
        // A locked file leaves the student nothing to tune, so its own tuning is the only trial.
        if (!file.locked) {
            for (const analysis::RuleRow& row : analysis::ComputeRules(RuleInputsOfPlant()).rows) {
                if (Done()) break;
                Try(std::string(analysis::RuleName(row.rule)) + " " + analysis::KindName(row.kind),
                    Tuning{Round3(row.kp), row.tiMs.value_or(0), row.tdMs.value_or(0), {}, {}});
            }
            // Each grid is centred on the best so far, again while the best
            // moves: the coarse one first, then the fine one.
            for (const std::array<double, 5>& factors : {kCoarse, kFine}) {
                // Without a best there is no centre to search around. The centre is copied because
                // Try replaces best_ while the grid is running.
                for (int pass = 0; pass < kCheckPasses && best_ && !Done(); ++pass) {
                    const Tuning centre = best_->tuning;
                    Grid(centre, factors);
                    // The best did not move, so another pass would build the same grid and Try
                    // would drop all of it as repeats.
                    if (best_->tuning.kp == centre.kp && best_->tuning.tiMs == centre.tiMs &&
                        best_->tuning.tdMs == centre.tdMs) {
                        break;
                    }
                }
            }
        }
        // The caller's list is rebuilt from the trials kept, best first. It stays empty when the
        // returned best fails, since a passing trial always outranks a failing one.
        passed.clear();
        for (const Trial& t : trials_) {
            if (t.Passed()) passed.push_back(t);
        }
        std::sort(passed.begin(), passed.end(), Better);
        return best_;
    }

private:
    bool Done() const { return runs_ >= kCheckMaxRuns || (stopAtFirst_ && best_ && best_->Passed()); }

    // A step test as a student makes it: manual mode, the output stepped at
    // 1 s, long enough for the fit; a smaller step where the level would
    // leave the range. Then the relay for the ultimate point.
    analysis::RuleInputs RuleInputsOfPlant() {
        analysis::RuleInputs in;
        SimOptions plant = PlantOptions();
        double step = 50;
        double seconds = 30;
        // At most four step tests, each changing either the length or the step size. When none
        // gives a usable fit the model stays unset, and the relay test below still runs.
        for (int attempt = 0; attempt < 4; ++attempt) {
            SimOptions o = plant;
            o.identify = SimOptions::Identify::Step;
            o.seconds = seconds;
            o.events = {SimEvent{1, SimEvent::Kind::Setpoint, step, true}};
            Simulator simulator(o);
            // The step and relay tests draw on the same run limit as the trials.
            ++runs_;
            const run::StepRecorder& record = simulator.RunRecord();
            const analysis::IdentifyResult result = analysis::IdentifyStep(
                record.Out(), record.Pv(), simulator.Loop().DeltaT, simulator.Loop().HRTimer.Interval);
            if (result.error == analysis::IdentifyError::TooShort && seconds < 1000) {
                // The fit says how long a record it needs, and half as much again is allowed, plus
                // 2 s. A need of 40000 ms gives 2 + 60 = 62 s, with 1000 s as the ceiling.
                seconds = std::min(1000.0, 2 + 1.5 * result.neededMs / 1000);
                continue;
            }
            if (!result) break;
            const double reach = result.fit.model.gain * step;
            // A gain of 3 with a step of 50 would reach 150, so the step becomes 45 / 3 = 15,
            // which reaches 45. On the last attempt the fit is taken as it is, as no run is left
            // to repeat it.
            if (reach > 90 && attempt < 3) {
                step = std::max(1.0, 45 / result.fit.model.gain);
                continue;
            }
            in.model = result.fit.model;
            break;
        }
        SimOptions relay = plant;
        relay.relay = true;
        Simulator simulator(relay);
        ++runs_;
        const RelaySnapshot r = simulator.RunRelay();
        if (r.State == RelayState::Done && r.Ku > 0 && r.PuMs > 0) in.ultimate = analysis::UltimatePoint{r.Ku, r.PuMs};
        return in;
    }

    // The line's options with the file's plant for the student, as ApplyExercise sets it.
    SimOptions PlantOptions() const {
        // Starts from default options rather than the line's, so that the modes and events given
        // there do not leak into the step and relay tests.
        SimOptions o;
        SetPlantOptions(o, exercise::DrawPlant(ex_, student_.value_or("")));
        // A seed on the command line wins over the file's, and the file's over the default.
        o.seed = options_.seedGiven ? options_.seed : ex_.seed.value_or(options_.seed);
        return o;
    }

    void Grid(const Tuning& centre, const std::array<double, 5>& factors) {
        const exercise::ExerciseTuning& file = ex_.tuning;
        const bool kpFree = !file.IsFixed(exercise::TuningKey::Kp);
        // A time of 0 stays 0 under every factor, so that axis is left out, as a fixed key is. All
        // three axes free make 125 candidates, Kp and TI alone 25, and Kp alone 5.
        const bool tiFree = centre.tiMs > 0 && !file.IsFixed(exercise::TuningKey::TiMs);
        const bool tdFree = centre.tdMs > 0 && !file.IsFixed(exercise::TuningKey::TdMs);
        for (double fd : factors) {
            if (!tdFree && fd != 1) continue;
            for (double fi : factors) {
                if (!tiFree && fi != 1) continue;
                for (double fp : factors) {
                    if (!kpFree && fp != 1) continue;
                    if (Done()) return;
                    Try("búsqueda", Tuning{Round3(centre.kp * fp), RoundMs(centre.tiMs * fi), RoundMs(centre.tdMs * fd), {}, {}});
                }
            }
        }
    }

    // Runs the exercise with t, the file's fixed keys kept; a tuning the
    // file or "Aplicar" would refuse is not tried.
    void Try(const std::string& origin, Tuning t) {
        const exercise::ExerciseTuning& file = ex_.tuning;
        using exercise::TuningKey;
        if (file.IsFixed(TuningKey::Kp)) t.kp = file.kp;
        if (!file.autoGains) {
            // The gains follow from the times: Kp 2 with TI 500 ms gives ki = 2 x 1000 / 500 = 4,
            // and TD 100 ms gives kd = 0.2. TI 0 means no integral action and would otherwise
            // divide by zero. This must come before the times are cleared below.
            if (!t.ki) t.ki = t.tiMs > 0 ? t.kp * 1000.0 / t.tiMs : 0.0;
            if (!t.kd) t.kd = t.kp * t.tdMs / 1000.0;
            if (file.IsFixed(TuningKey::Ki)) t.ki = file.ki;
            if (file.IsFixed(TuningKey::Kd)) t.kd = file.kd;
            t.tiMs = t.tdMs = 0;
        } else {
            if (file.IsFixed(TuningKey::TiMs)) t.tiMs = file.tiMs;
            if (file.IsFixed(TuningKey::TdMs)) t.tdMs = file.tdMs;
        }
        // The key is built after the fixed keys are applied, so candidates that differ only in a
        // fixed value count as one.
        const auto key = std::make_tuple(t.kp, t.tiMs, t.tdMs, t.ki.value_or(0), t.kd.value_or(0));
        if (!tried_.insert(key).second || runs_ >= kCheckMaxRuns) return;
        SimOptions o = options_;
        o.student = student_;
        GiveTuning(o, t.kp, t.tiMs, t.tdMs, t.ki, t.kd);
        const DerivedGains g = t.ki ? DerivedGains{*t.ki, *t.kd} : DeriveGains(t.kp, t.tiMs, t.tdMs);
        // A refused tuning leaves here or at ApplyExercise, before runs_ goes up, so it costs
        // nothing of the run limit.
        if (CheckGainSet(t.kp, g.Ki, g.Kd)) return;
        std::string error;
        if (!ApplyExercise(ex_, fileName_, o, error)) return;
        ++runs_;
        Simulator simulator(o);
        const analysis::LoopSpec loop = simulator.LinearLoop();
        const std::vector<analysis::SegmentMetrics> metrics = simulator.RunMetrics();
        Trial trial{origin, t, run::CheckRunGoals(ex_, metrics, loop), {}, 0, 0};
        trial.tally = texts::TallyGoals(trial.checks);
        for (const analysis::SegmentMetrics& m : metrics) trial.iae += m.iae;
        for (const exercise::GoalCheck& c : trial.checks) {
            if (c.passed) continue;
            // A figure that could not be measured counts as a miss of ten times the limit. A
            // measured 7.12 against a limit of 5 adds 2.12 / 5 = 0.424, and the small floor below
            // keeps a limit of 0 from dividing by zero.
            if (!c.value) {
                trial.miss += 10;
                continue;
            }
            const double scale = std::max(std::abs(c.limit), 1e-9);
            trial.miss += std::abs(*c.value - c.limit) / scale;
        }
        // The copy into best_ has to be made before the trial is moved into the list.
        if (!best_ || Better(trial, *best_)) best_ = trial;
        trials_.push_back(std::move(trial));
    }

    const exercise::Exercise& ex_;
    // Held by reference, as the exercise is: both must outlive the Checker.
    const std::string& fileName_;
    SimOptions options_;
    std::optional<std::string> student_;
    bool stopAtFirst_;
    int runs_ = 0;
    std::set<std::tuple<double, std::uint32_t, std::uint32_t, double, double>> tried_;
    std::vector<Trial> trials_;
    std::optional<Trial> best_;
};

const char* CheckHeader() noexcept { return "origen,kp,ti_ms,td_ms,ki,kd,iae,cumplidos,total\n"; }

void AppendTrial(std::string& out, const Trial& t) {
    const Tuning& u = t.tuning;
    out += CsvField(t.origin) + "," + ShortestDouble(u.kp) + ",";
    // Derived gains show the times "Auto" takes; explicit ones their gains.
    out += u.ki ? ",," + ShortestDouble(*u.ki) + "," + ShortestDouble(*u.kd)
                : std::to_string(u.tiMs) + "," + std::to_string(u.tdMs) + ",,";
    out += "," + ShortestDouble(t.iae) + "," +
           std::to_string(t.tally.goalsMet) + "," + std::to_string(t.tally.goals) + "\n";
}

// "Escalón 1 · sobrepaso ≤ 5 %: no cumple (7.12 %)", one per failed check.
std::string Misses(const Trial& t) {
    std::string text;
    for (const exercise::GoalCheck& c : t.checks) {
        if (c.passed) continue;
        text += (text.empty() ? "" : "; ") + texts::GoalText(c) + ": " + texts::VerdictText(c);
    }
    return text;
}

}  // namespace

int CheckExercise(const exercise::Exercise& ex, const std::string& fileName, const SimOptions& options,
                  std::string& out, std::vector<std::string>& messages) {
    if (ex.hidden && !options.student) {
        // A sample of the class: for how many students the exercise can be met.
        out += "alumno,cumple," + std::string(CheckHeader());
        int met = 0;
        // Each student gets a fresh Checker with its own run limit, and its search stops at the
        // first tuning that passes.
        for (int i = 1; i <= kCheckSamples; ++i) {
            const std::string id = std::string("muestra") + (i < 10 ? "0" : "") + std::to_string(i);
            std::vector<Trial> passed;
            const std::optional<Trial> best = Checker(ex, fileName, options, id, true).Search(passed);
            // A student for whom nothing could be run gets no row but still counts against the
            // total, so the check then fails.
            if (!best) continue;
            met += best->Passed() ? 1 : 0;
            out += id + (best->Passed() ? ",si," : ",no,");
            AppendTrial(out, *best);
        }
        out += "\nmuestra,cumplible\n" + std::to_string(kCheckSamples) + "," + std::to_string(met) + "\n";
        if (met < kCheckSamples) {
            messages.push_back("corvelan-sim: --check: " +
                               texts::Fill(texts::Tx("el ejercicio se puede cumplir para %1 de %2 alumnos de muestra"),
                                           {std::to_string(met), std::to_string(kCheckSamples)}));
        }
        return met == kCheckSamples ? 0 : 1;
    }
    // Here the search goes on after a pass, so that the passing tunings can be ranked by IAE and
    // the first ten printed.
    std::vector<Trial> passed;
    const std::optional<Trial> best = Checker(ex, fileName, options, options.student, false).Search(passed);
    out += CheckHeader();
    if (!best) {
        messages.push_back(std::string("corvelan-sim: --check: ") +
                           texts::Tx("ninguna sintonía se pudo probar en este ejercicio"));
        return 1;
    }
    if (!passed.empty()) {
        for (std::size_t i = 0; i < passed.size() && i < 10; ++i) AppendTrial(out, passed[i]);
        return 0;
    }
    AppendTrial(out, *best);
    messages.push_back("corvelan-sim: --check: " +
                       texts::Fill(texts::Tx("ningún ajuste probado cumple todos los objetivos; el más cercano "
                                             "(la fila impresa) no cumple: %1"),
                                   {Misses(*best)}));
    return 1;
}

}  // namespace corvelan::sim
