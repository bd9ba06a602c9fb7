// corvelan-sim --exercise FILE --check: what it claims is checked by running
// each tuning it prints as a student would type it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_run.h"

namespace corvelan::sim {
namespace {

using test::ExpectRefused;
using test::Lines;
using test::RunResult;
using test::RunSim;
using test::Split;

// CORVELAN_EXAMPLES has to expand to the folder that holds the exercises, without a closing slash.
std::string Example(const std::string& name) { return std::string(CORVELAN_EXAMPLES) + "/" + name + ".toml"; }

// The goals of a run with the row's tuning (origen,kp,ti_ms,td_ms,ki,kd,...).
RunResult RunRow(const std::string& exercise, const std::vector<std::string>& f, const std::string& more = "") {
    // An empty ti_ms cell marks a tuning given as gains: a row starting "archivo,6,,,30,0" becomes
    // --kp 6 --ki 30 --kd 0. With times present, the ki and kd cells are not used. The row needs
    // at least six cells, so callers check its size or its header first.
    const std::string tuning = f[2].empty() ? " --kp " + f[1] + " --ki " + f[4] + " --kd " + f[5]
                                            : " --kp " + f[1] + " --ti " + f[2] + " --td " + f[3];
    return RunSim("--exercise " + exercise + tuning + more);
}

TEST(SimCheck, EveryTuningItPrintsMeetsEveryGoal) {
    for (const char* name : {"antiwindup", "perturbacion", "robustez", "ruido", "segundo_orden", "tiempo_muerto"}) {
        SCOPED_TRACE(name);
        const RunResult r = RunSim("--exercise " + Example(name) + " --check");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        // The header and at least one tuning; the upper bound allows ten tunings.
        ASSERT_GE(lines.size(), 2u);
        ASSERT_LE(lines.size(), 11u);
        EXPECT_EQ(lines[0], "origen,kp,ti_ms,td_ms,ki,kd,iae,cumplidos,total");
        // Zero lets the first row pass whatever its IAE, which cannot be negative. Each later row
        // may equal the one before it but not be lower.
        double lastIae = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> f = Split(lines[i]);
            ASSERT_EQ(f.size(), 9u) << lines[i];
            // Goals met and goals in total are compared as text, so the two cells must be written
            // alike.
            EXPECT_EQ(f[7], f[8]) << lines[i];
            EXPECT_GE(std::stod(f[6]), lastIae) << "best first by IAE";
            lastIae = std::stod(f[6]);
            // The row's own claim is not enough: the tuning is run again without --check, and that
            // run must also end with 0.
            const RunResult own = RunRow(Example(name), f);
            EXPECT_EQ(own.exitCode, 0) << lines[i] << "\n" << own.out;
        }
    }
}

TEST(SimCheck, ALockedTuningThatMissesSaysWhatItMisses) {
    const RunResult r = RunSim("--exercise " + Example("ganancias_fijas") + " --check");
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The IAE cell lies between the start and the end that are compared, so its value is left
    // free.
    EXPECT_TRUE(lines[1].starts_with("archivo,6,,,30,0,")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(",1,2")) << lines[1];
    // The nearest tuning is still printed as a row on the standard output, while the reason goes
    // to the error output and the exit code is 1.
    EXPECT_EQ(r.err, "corvelan-sim: --check: ningún ajuste probado cumple todos los objetivos; el más cercano (la fila "
                     "impresa) no cumple: Escalón 1 · sobrepaso ≤ 10 %: no cumple (15.4 %)\n");
}

// A hidden plant: one student's plant, or a sample of the class; the fixed
// key (td_ms = 0) is kept in every tuning.
TEST(SimCheck, HiddenPlant) {
    const std::string hidden = Example("planta_oculta");
    const RunResult ana = RunSim("--exercise " + hidden + " --check --student ana");
    ASSERT_EQ(ana.exitCode, 0) << ana.err;
    const std::vector<std::string> rows = Lines(ana.out);
    ASSERT_GE(rows.size(), 2u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = Split(rows[i]);
        EXPECT_EQ(f[3], "0");
        // The student has to be named again, since the hidden plant depends on the student and the
        // tuning was found for ana's.
        EXPECT_EQ(RunRow(hidden, f, " --student ana").exitCode, 0) << rows[i];
    }

    const RunResult sample = RunSim("--exercise " + hidden + " --check");
    const std::vector<std::string> lines = Lines(sample.out);
    // One header, twenty students, one line at index 21 that is not compared, and the two summary
    // lines at 22 and 23.
    ASSERT_EQ(lines.size(), 1 + 20 + 1 + 2u) << sample.out;
    EXPECT_EQ(lines[0], "alumno,cumple,origen,kp,ti_ms,td_ms,ki,kd,iae,cumplidos,total");
    int met = 0;
    for (int i = 1; i <= 20; ++i) {
        std::vector<std::string> f = Split(lines[static_cast<std::size_t>(i)]);
        ASSERT_EQ(f.size(), 11u);
        // Numbers below 10 get a leading zero, from muestra01 to muestra20.
        EXPECT_EQ(f[0], "muestra" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        met += f[1] == "si" ? 1 : 0;
        // A student whose goals were not met is counted out of the tally but not run again, as the
        // row promises nothing.
        if (f[1] != "si") continue;
        // Kept before the erase below removes it. Dropping alumno and cumple moves origen to index
        // 0 and kp to index 1, the layout RunRow reads.
        const std::string student = f[0];
        f.erase(f.begin(), f.begin() + 2);
        EXPECT_EQ(RunRow(hidden, f, " --student " + student).exitCode, 0) << lines[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(lines[22], "muestra,cumplible");
    EXPECT_EQ(lines[23], "20," + std::to_string(met));
    // The test does not fix how many students can meet the goals; it asks that the rows, the
    // summary and the exit code agree, with 0 only for 20 of 20.
    EXPECT_EQ(sample.exitCode, met == 20 ? 0 : 1);
}

// Each line is complete apart from one conflict, so the message can be traced to a single cause: a
// tuning beside --check, --table beside it, or --check without an exercise.
TEST(SimCheck, RefusedLines) {
    const std::string file = Example("robustez");
    ExpectRefused(RunSim("--exercise " + file + " --check --kp 1 --ti 100 --td 0"),
                  "corvelan-sim: --check: no con una sintonía en la línea");
    ExpectRefused(RunSim("--exercise " + file + " --check --table"), "corvelan-sim: --table: no con --check");
    ExpectRefused(RunSim("--check"), "corvelan-sim: --check: solo con --exercise");
}

}  // namespace
}  // namespace corvelan::sim
