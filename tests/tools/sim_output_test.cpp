// The simulator's output cannot be lost without a word: every mode, written
// to a full disk or to a closed stdout, exits with its own status (3, not
// the 1 of a failed goal) and says why in one Spanish line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim_run.h"
#include "support/portable.h"

namespace corvelan::sim {
using test::RunResult;
using test::RunSim;
namespace {

std::string Example(const char* name) { return std::string(CORVELAN_EXAMPLES) + "/" + name; }

TEST(SimOutput, AWriteThatFailsIsToldAndHasItsOwnStatus) {
    struct Case {
        std::string args;
        int statusWhenWritten;  // the same run into a pipe
    };
    const Case cases[] = {
        {"--seconds 10", 0},
        {"--seconds 1 --every 7", 0},
        {"--help", 0},
        {"--metrics --step 0=50 --step 5=30", 0},
        {"--relay", 0},
        {"--identify step --step 1=50 --seconds 20", 0},
        {"--rules --model 1,1000,100", 0},
        {"--margins", 0},
        {"--realtime --seconds 0.3", 0},
        // A goal fails here: an unwritten verdict must not read as that.
        {"--exercise " + Example("primer_orden.toml"), 1},
        {"--exercise " + Example("primer_orden.toml") + " --table", 1},
        {"--exercise " + Example("planta_oculta.toml") + " --student ana --reveal", 0},
    };
    const struct {
        const char* redirect;
        const char* why;
    } outputs[] = {{">/dev/full", "no queda espacio en el disco"}, {">&-", "la salida estándar está cerrada"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult piped = RunSim(c.args);
        EXPECT_EQ(piped.exitCode, c.statusWhenWritten) << piped.err;
        EXPECT_FALSE(piped.out.empty());
        // Windows has no /dev/full, and its shell no way to close stdout.
        if (corvelan::test::kWindows) continue;
        for (const auto& o : outputs) {
            SCOPED_TRACE(o.redirect);
            const RunResult r = RunSim(c.args + " " + o.redirect);
            EXPECT_EQ(r.exitCode, 3);
            // What the run tells anyway (the rules' refusals), then the one line;
            // the realtime run's timer figures differ from run to run.
            const std::string line = "corvelan-sim: no se pudo escribir la salida: " + std::string(o.why) + "\n";
            if (c.args.starts_with("--realtime")) {
                EXPECT_TRUE(r.err.starts_with("timer: ")) << r.err;
                EXPECT_TRUE(r.err.ends_with(line)) << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
            } else {
                EXPECT_EQ(r.err, piped.err + line);
            }
        }
    }
}

// A run that writes nothing keeps its status with stdout closed: a refusal
// is still a refusal, not a lost output.
TEST(SimOutput, NothingWrittenIsNothingLost) {
    SKIP_ON_WINDOWS("no /dev/full on Windows, and its shell cannot close stdout");
    test::ExpectRefused(RunSim("--seconds 0 >&-"), "corvelan-sim: --seconds '0'");
    test::ExpectRefused(RunSim("--kp x >/dev/full"), "corvelan-sim: --kp 'x'");
}

}  // namespace
}  // namespace corvelan::sim
