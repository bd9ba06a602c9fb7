// corvelan-sim: runs the control loop without a window and prints one CSV
// row per tick, or with --relay the relay experiment's one row, or with
// --exercise one row per goal check (or a student's plant, or a class's
// grading); --identify, --rules and --margins print the plant's model, the
// tuning rules' table and the loop's margins. Exit 2 on bad input, 1 when the
// relay experiment gives up, an identification fails, a goal fails or a class
// row is skipped, 3 when the output could not be written; one line on stderr
// each (sim_output.h).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/stability.h"
#include "analysis/tuning_rules.h"
#include "core/console.h"
#include "core/textfile.h"
#include "exercise/classfile.h"
#include "exercise/exercise.h"
#include "run/goals.h"
#include "sim_check.h"
#include "sim_exercise.h"
#include "sim_device.h"
#include "sim_grade.h"
#include "sim_output.h"
#include "simulator.h"
#include "texts/verdicttable.h"
#include "texts/controltexts.h"
#include "texts/language.h"
#include "texts/relaytexts.h"

using namespace corvelan;
using namespace corvelan::sim;

namespace {
void Flush(std::string& out) {
    WriteOut(out);
    out.clear();
}

// A message is one line on stderr, also when a file name holds a line break.
void TellLine(std::string line) {
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

int BadInput(std::string line) {
    TellLine(std::move(line));
    return kExitBadInput;
}

// --grade: every row that parses is run; each one that does not is told on
// stderr and makes the status 1.
int Grade(const exercise::Exercise& ex, const SimOptions& options) {
    std::string text, error;
    ClassInput cls;
    cls.name = *options.grade;
    std::vector<std::string> faults;
    if (!LoadTextFile(PathFromText(*options.grade), exercise::kMaxClassBytes, "lista de la clase", text, error) ||
        !exercise::ParseClassFile(text, *options.grade, cls.rows, faults, error, &cls.refused)) {
        return BadInput(error);
    }
    if (options.roster) {
        cls.rosterName = *options.roster;
        if (!LoadTextFile(PathFromText(*options.roster), exercise::kMaxRosterBytes, "lista de alumnos", text, error) ||
            !exercise::ParseRoster(text, *options.roster, cls.roster, error)) {
            return BadInput(error);
        }
    }
    std::string out;
    if (options.reveal) {
        RevealClass(ex, cls.rows, out);
    } else {
        GradeClass(ex, *options.exercise, options, cls, out, faults);
    }
    Flush(out);
    // A likely typing slip is told, not refused: the roster is the sure way.
    if (!options.roster) {
        for (const std::string& warning : exercise::LookAlikeWarnings(cls.rows, *options.grade)) TellLine(warning);
    }
    for (const std::string& fault : faults) TellLine(fault);
    return faults.empty() ? kExitOk : kExitFailed;
}
}  // namespace

namespace {
int Run(int argc, char** argv) {
    std::vector<std::string> args = CommandLineArguments(argc, argv);
    SimOptions options;
    std::string error;
    if (!ChooseLanguage(args, std::getenv("LANGUAGE"), std::getenv("LC_MESSAGES"), error)) return BadInput(error);
    if (!ParseSimOptions(args, options, error)) return BadInput(error);
    if (options.help) {
        WriteOut(SimUsage());
        return kExitOk;
    }
    exercise::Exercise ex;
    if (options.exercise) {
        // The reader's own message: file:line:column, in Spanish.
        if (!exercise::LoadExerciseFile(PathFromText(*options.exercise), ex, error)) return BadInput(error);
        if (options.grade) return Grade(ex, options);
        if (options.check) {
            // The line's form against the file, before any run; a hidden plant
            // without a student is checked on a sample of the class.
            SimOptions probe = options;
            if (ex.hidden && !probe.student) probe.student = "muestra01";
            if (!ApplyExercise(ex, *options.exercise, probe, error)) return BadInput(error);
            std::string out;
            std::vector<std::string> messages;
            const int status = CheckExercise(ex, *options.exercise, options, out, messages);
            Flush(out);
            for (const std::string& m : messages) TellLine(m);
            return status;
        }
        if (!ApplyExercise(ex, *options.exercise, options, error)) return BadInput(error);
        if (options.reveal) {
            std::string out = RevealHeader();
            AppendRevealRow(out, *options.student, exercise::DrawPlant(ex, *options.student));
            Flush(out);
            return kExitOk;
        }
        if (ex.plant.real && !options.device) {
            return BadInput("corvelan-sim: --exercise: " + *options.exercise + ": " +
                            texts::Tx("planta.real = true: el ejercicio se corre en la placa real; añada --device PUERTO"));
        }
    }

    if (options.rules) {
        analysis::RuleInputs in;
        if (options.modelGain) in.model = analysis::FopdtModel{*options.modelGain, *options.modelTMs, *options.modelLMs};
        if (options.ku) in.ultimate = analysis::UltimatePoint{*options.ku, *options.puMs};
        in.tauCMs = options.tauCMs;
        in.lambdaMs = options.lambdaMs;
        const analysis::RuleTable table = analysis::ComputeRules(in);
        std::string out = RulesCsvHeader();
        for (const analysis::RuleRow& row : table.rows) AppendRuleRow(out, row);
        Flush(out);
        // A rule that gives no row says why; the table is still whole.
        for (const analysis::RuleRefusal& refusal : table.refusals) {
            std::fprintf(stderr, "%s: %s\n", analysis::RuleName(refusal.rule), refusal.reason.c_str());
        }
        return kExitOk;
    }

    if (options.device) return RunOnDevice(options, options.exercise ? &ex : nullptr);
    Simulator simulator(options);
    if (options.margins) {
        std::string out = MarginsCsvHeader();
        const analysis::LoopSpec loop = simulator.LinearLoop();
        AppendMarginsRow(out, analysis::ComputeMargins(loop), analysis::LoopStable(loop));
        Flush(out);
        return kExitOk;
    }
    if (options.identify == SimOptions::Identify::Step) {
        const analysis::IdentifyResult result = IdentifyRecord(simulator, simulator.RunRecord(), options.fitStages);
        if (!result) {
            std::string why = texts::IdentifyErrorText(result.error);
            if (result.error == analysis::IdentifyError::TooShort) {
                why += texts::Fill(texts::Tx(" (%1 ms tras el escalón; alargue --seconds)"),
                                   {std::to_string(static_cast<long long>(std::ceil(result.neededMs)))});
            } else if (result.error == analysis::IdentifyError::NoResponse) {
                why += texts::Fill(texts::Tx(" en %1 ms tras el escalón"),
                                   {std::to_string(static_cast<long long>(result.afterStepMs))});
            } else if (result.error == analysis::IdentifyError::NoResponseYet) {
                why += texts::Fill(texts::Tx(" (el registro sigue %1 ms tras el escalón; alargue --seconds)"),
                                   {std::to_string(static_cast<long long>(result.afterStepMs))});
            }
            std::fprintf(stderr, "corvelan-sim: --identify step: %s\n", why.c_str());
            return 1;
        }
        std::string out = options.fitStages < 0 ? IdentifyCsvHeader() : IdentifyStagesCsvHeader();
        AppendIdentifyRow(out, "step", result.fit.model, result.fit.rmse);
        if (options.fitStages >= 0) {
            // The row's stages column, after its line end.
            out.pop_back();
            out += "," + std::to_string(result.fit.stages) + "\n";
        }
        Flush(out);
        return kExitOk;
    }
    if (options.identify == SimOptions::Identify::Relay) {
        const RelaySnapshot relay = simulator.RunRelay();
        if (relay.State != RelayState::Done) {
            std::fprintf(stderr, "corvelan-sim: --identify relay: %s\n", texts::RelayMessageText(relay).c_str());
            return 1;
        }
        if (!(relay.TauMs > 0)) {
            std::fprintf(stderr, "corvelan-sim: --identify relay: %s\n", texts::RelayMessageText(relay).c_str());
            return 1;
        }
        std::string out = IdentifyCsvHeader();
        AppendIdentifyRow(out, "relay", analysis::FopdtModel{relay.Gain, relay.TauMs, relay.DelayMs}, std::nullopt);
        Flush(out);
        return kExitOk;
    }
    if (options.metrics) {
        std::string out = MetricsHeader();
        for (const analysis::SegmentMetrics& m : simulator.RunMetrics()) AppendMetricsRow(out, m);
        Flush(out);
        return kExitOk;
    }
    if (options.exercise) {
        const analysis::LoopSpec loop = simulator.LinearLoop();
        const std::vector<exercise::GoalCheck> checks = run::CheckRunGoals(ex, simulator.RunMetrics(), loop);
        bool allPassed = true;
        std::string out = GoalsOutput(checks, options, allPassed);
        Flush(out);
        return allPassed ? kExitOk : kExitFailed;
    }
    if (options.relay) {
        const RelaySnapshot relay = simulator.RunRelay();
        if (relay.State != RelayState::Done) {
            std::fprintf(stderr, "corvelan-sim: --relay: %s\n", texts::RelayMessageText(relay).c_str());
            return 1;
        }
        std::string row = RelayCsvHeader();
        AppendRelayRow(row, relay);
        Flush(row);
        return kExitOk;
    }

    const std::uint32_t interval = simulator.Loop().HRTimer.Interval;
    std::string out = CsvHeader();
    out.reserve(1 << 20);
    if (!options.realtime) {
        simulator.RunDeterministic([&](const SimRow& row) {
            AppendCsvRow(out, row, interval);
            if (out.size() > (1 << 20) - 256) Flush(out);
        });
        Flush(out);
        return kExitOk;
    }

    // Rows are printed as the run goes, a drain at a time.
    TimerStats stats;
    const std::uint64_t lost = simulator.RunRealtime(
        [&](const SimRow* rows, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) AppendCsvRow(out, rows[i], interval);
            Flush(out);
            FlushOut();
        },
        stats);
    Flush(out);
    FlushOut();
    std::fprintf(stderr,
                 "timer: periods=%llu mean_ms=%.4f drift_ms=%.3f p50_us=%.0f p99_us=%.0f p999_us=%.0f max_us=%.0f "
                 "late=%llu skipped=%llu realtime_priority=%s lost_rows=%llu\n",
                 static_cast<unsigned long long>(stats.periods), stats.meanPeriodMs, stats.driftMs, stats.p50Us,
                 stats.p99Us, stats.p999Us, stats.maxUs, static_cast<unsigned long long>(stats.latePeriods),
                 static_cast<unsigned long long>(stats.skippedPeriods), stats.realtime ? "yes" : "no",
                 static_cast<unsigned long long>(lost));
    // A row lost to a stalled output is a failed run; a failed write is told
    // by FinishOutput.
    return lost == 0 ? kExitOk : kExitFailed;
}
}  // namespace

int main(int argc, char** argv) {
    UseBinaryConsole();
    return FinishOutput(Run(argc, argv));
}
