// corvelan-sim: runs the control loop without a window and prints one CSV
// row per tick, or with --relay the relay experiment's one row, or with
// --exercise one row per goal check; --identify, --rules and --margins print
// the plant's model, the tuning rules' table and the loop's margins. Exit 2
// on bad input, 1 when the relay experiment gives up, an identification
// fails or a goal fails; one line on stderr.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/tuning_rules.h"
#include "exercise/exercise.h"
#include "sim_exercise.h"
#include "simulator.h"

using namespace corvelan;
using namespace corvelan::sim;

namespace {
void Flush(std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
}

// Bad input is one line on stderr, also when a file name holds a line break.
int BadInput(std::string line) {
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(args, options, error)) return BadInput(error);
    if (options.help) {
        std::fputs(SimUsage(), stdout);
        return 0;
    }
    exercise::Exercise ex;
    if (options.exercise) {
        // The reader's own message: file:line:column, in Spanish.
        if (!exercise::LoadExerciseFile(*options.exercise, ex, error) ||
            !ApplyExercise(ex, *options.exercise, options, error)) {
            return BadInput(error);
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
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    Simulator simulator(options);
    if (options.margins) {
        std::string out = MarginsCsvHeader();
        AppendMarginsRow(out, analysis::ComputeMargins(simulator.LinearLoop()));
        Flush(out);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.identify == SimOptions::Identify::Step) {
        std::vector<double> u, y;
        simulator.RunRecord(u, y);
        const std::uint32_t interval = simulator.Loop().HRTimer.Interval;
        const analysis::IdentifyResult result = analysis::IdentifyStep(u, y, simulator.Loop().DeltaT, interval);
        if (!result) {
            std::string why = analysis::IdentifyErrorText(result.error);
            if (result.error == analysis::IdentifyError::TooShort) {
                why += " (" + std::to_string(static_cast<long long>(std::ceil(result.neededMs))) +
                       " ms tras el escalón; alargue --seconds)";
            }
            std::fprintf(stderr, "corvelan-sim: --identify step: %s\n", why.c_str());
            return 1;
        }
        std::string out = IdentifyCsvHeader();
        AppendIdentifyRow(out, "step", result.fit.model, result.fit.rmse);
        Flush(out);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.identify == SimOptions::Identify::Relay) {
        const RelaySnapshot relay = simulator.RunRelay();
        if (relay.State != RelayState::Done) {
            std::fprintf(stderr, "corvelan-sim: --identify relay: %s\n", RelayMessageText(relay).c_str());
            return 1;
        }
        if (!(relay.TauMs > 0)) {
            std::fprintf(stderr, "corvelan-sim: --identify relay: %s\n", relay.Message);
            return 1;
        }
        std::string out = IdentifyCsvHeader();
        AppendIdentifyRow(out, "relay", analysis::FopdtModel{relay.Gain, relay.TauMs, relay.DelayMs}, std::nullopt);
        Flush(out);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.metrics) {
        std::string out = MetricsHeader();
        for (const analysis::SegmentMetrics& m : simulator.RunMetrics()) AppendMetricsRow(out, m);
        Flush(out);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.exercise) {
        std::string out = GoalCheckHeader();
        bool allPassed = true;
        for (const exercise::GoalCheck& c : CheckExerciseGoals(ex, simulator.RunMetrics())) {
            AppendGoalCheckRow(out, c);
            allPassed = allPassed && c.passed;
        }
        Flush(out);
        return std::fflush(stdout) == 0 && allPassed ? 0 : 1;
    }
    if (options.relay) {
        const RelaySnapshot relay = simulator.RunRelay();
        if (relay.State != RelayState::Done) {
            std::fprintf(stderr, "corvelan-sim: --relay: %s\n", RelayMessageText(relay).c_str());
            return 1;
        }
        std::string row = RelayCsvHeader();
        AppendRelayRow(row, relay);
        Flush(row);
        return std::fflush(stdout) == 0 ? 0 : 1;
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
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Rows are printed as the run goes, a drain at a time.
    TimerStats stats;
    bool written = true;
    const std::uint64_t lost = simulator.RunRealtime(
        [&](const SimRow* rows, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) AppendCsvRow(out, rows[i], interval);
            Flush(out);
            written = std::fflush(stdout) == 0 && written;
        },
        stats);
    Flush(out);
    written = std::fflush(stdout) == 0 && written;
    std::fprintf(stderr,
                 "timer: periods=%llu mean_ms=%.4f drift_ms=%.3f p50_us=%.0f p99_us=%.0f p999_us=%.0f max_us=%.0f "
                 "late=%llu skipped=%llu realtime_priority=%s lost_rows=%llu\n",
                 static_cast<unsigned long long>(stats.periods), stats.meanPeriodMs, stats.driftMs, stats.p50Us,
                 stats.p99Us, stats.p999Us, stats.maxUs, static_cast<unsigned long long>(stats.latePeriods),
                 static_cast<unsigned long long>(stats.skippedPeriods), stats.realtime ? "yes" : "no",
                 static_cast<unsigned long long>(lost));
    // A row lost to a stalled output is a failed run, like a failed write.
    return written && lost == 0 ? 0 : 1;
}
