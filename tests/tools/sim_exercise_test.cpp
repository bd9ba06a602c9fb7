// corvelan-sim --exercise: each example's verdicts, the run's equivalence
// with the same options given by hand, and the refusals.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <cmath>
#include <string>
#include <vector>

#include "sim_run.h"
#include "support/portable.h"

namespace corvelan::sim {
namespace {

namespace fs = std::filesystem;
using test::ExpectRefused;
using test::Lines;
using test::RunResult;
using test::RunSim;
using test::Split;

constexpr const char* kHeader = "objetivo,escalon,metrica,limite,valor,cumple";

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Example(const std::string& file) { return Quoted(std::string(CORVELAN_EXAMPLES) + "/" + file); }

struct ExampleCase {
    const char* file;
    // objetivo,escalon,metrica,limite of each row, as the file writes them.
    std::vector<std::string> checks;
    // A tuning that meets every goal, found by a grid search with the
    // simulator (Kp 0.5 to 60, TI 0 to 3000 ms, TD 0 to 200 ms) and taken
    // with room to spare.
    const char* tuning;
    // More of the line, both ways: the student of a hidden plant.
    const char* student = "";
};

const ExampleCase kExamples[] = {
    {"ganancias_fijas.toml",
     {"1,1,subida_max_ms,500", "1,1,sobrepaso_max,10", "2,3,subida_max_ms,800"},
     "--kp 8 --ki 4 --kd 0"},  // the file is locked: the line's tuning still counts
    {"manual_automatico.toml",
     {"1,1,subida_max_ms,3000", "2,2,subida_max_ms,1000", "2,2,establecimiento_max_ms,2000"},
     "--kp 6 --ti 800 --td 0"},
    {"primer_orden.toml",
     {"1,1,establecimiento_max_ms,1500", "1,1,sobrepaso_max,5", "2,2,establecimiento_max_ms,1500",
      "2,2,sobrepaso_max,5"},
     "--kp 12 --ti 3000 --td 0"},
    {"perturbacion.toml",
     {"1,1,sobrepaso_max,10", "2,p1,desviacion_max,5", "2,p1,recuperacion_max_ms,1200"},
     "--kp 3 --ti 300 --td 0"},
    {"planta_oculta.toml",
     {"1,1,sobrepaso_max,5", "1,1,establecimiento_max_ms,6000"},
     "--kp 1 --ti 1000 --td 0",
     " --student ana"},
    {"ruido.toml",
     {"1,1,iae_max,24", "1,1,variacion_total_max,4000", "2,2,iae_max,13", "2,2,variacion_total_max,4000"},
     "--kp 4 --ti 400 --td 0"},
    {"segundo_orden.toml",
     {"1,1,establecimiento_max_ms,6000", "1,1,sobrepaso_max,45", "2,2,establecimiento_max_ms,6000",
      "2,2,iae_max,40"},
     "--kp 4.4 --ti 933 --td 233"},  // Ziegler-Nichols PID from the ladder's Ku 7.34 and Pu 1866 ms
    {"tiempo_muerto.toml",
     {"1,1,sobrepaso_max,10", "1,1,establecimiento_max_ms,4000"},
     "--kp 3 --ti 1500 --td 0"},
    // Ms 1.50, gain margin 3.5, phase margin 70 degrees.
    {"robustez.toml",
     {"1,1,sobrepaso_max,10", "2,lazo,ms_max,1.6", "2,lazo,margen_ganancia_min,2", "2,lazo,margen_fase_min,45"},
     "--kp 1.5 --ti 1200 --td 0"},
};

// Examples that show a form of the controller at work: they meet every goal
// as written, and fail them with the plain form in its place.
struct DemonstrationCase {
    const char* file;
    std::vector<std::string> checks;
    const char* form;   // the line of [controlador] that meets the goals
    const char* plain;  // the same line giving the plain law
};

const DemonstrationCase kDemonstrations[] = {
    {"antiwindup.toml",
     {"1,1,sobrepaso_max,2", "1,1,establecimiento_max_ms,2500"},
     "antiwindup = \"condicional\"",
     "antiwindup = \"ninguno\""},
};

TEST(SimExercise, EveryExampleIsInTheTable) {
    std::set<std::string> listed;
    for (const ExampleCase& c : kExamples) listed.insert(c.file);
    for (const DemonstrationCase& c : kDemonstrations) listed.insert(c.file);
    for (const fs::directory_entry& e : fs::directory_iterator(CORVELAN_EXAMPLES)) {
        if (e.path().extension() != ".toml") continue;
        EXPECT_TRUE(listed.contains(e.path().filename().string())) << e.path();
    }
}

// The rows of a goal run: the header, then the checks in the file's order,
// each verdict agreeing with its value and limit. Returns whether all passed.
bool ExpectGoalRows(const RunResult& r, const std::vector<std::string>& checks) {
    const std::vector<std::string> lines = Lines(r.out);
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return false;
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines.size(), checks.size() + 1);
    bool allPassed = true;
    for (std::size_t i = 1; i < lines.size() && i <= checks.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::vector<std::string> f = Split(lines[i]);
        EXPECT_EQ(f.size(), 6u);
        if (f.size() != 6) return false;
        EXPECT_EQ(f[0] + "," + f[1] + "," + f[2] + "," + f[3], checks[i - 1]);
        EXPECT_TRUE(f[5] == "si" || f[5] == "no");
        // The margins' limits are minimums.
        const bool minimum = f[2].ends_with("_min");
        const bool within =
            !f[4].empty() && (minimum ? std::stod(f[4]) >= std::stod(f[3]) : std::stod(f[4]) <= std::stod(f[3]));
        EXPECT_EQ(f[5] == "si", within);
        allPassed = allPassed && f[5] == "si";
    }
    return allPassed;
}

TEST(SimExercise, EachExampleFailsWithItsOwnTuningAndPassesWithATunedOne) {
    for (const ExampleCase& c : kExamples) {
        SCOPED_TRACE(c.file);
        // With its own tuning the student has something to do.
        const std::string file = Example(c.file) + c.student;
        const RunResult own = RunSim("--exercise " + file);
        EXPECT_EQ(own.exitCode, 1) << own.err;
        EXPECT_TRUE(own.err.empty()) << own.err;
        EXPECT_FALSE(ExpectGoalRows(own, c.checks));
        // Numbers keep the '.' whatever the operator's locale.
        EXPECT_EQ(RunSim("--exercise " + file, "LC_ALL=es_ES.UTF-8 ").out, own.out);

        const RunResult tuned = RunSim("--exercise " + file + " " + c.tuning);
        EXPECT_EQ(tuned.exitCode, 0) << tuned.err;
        EXPECT_TRUE(ExpectGoalRows(tuned, c.checks)) << tuned.out;
    }
}

TEST(SimExercise, EachDemonstrationPassesWithItsFormAndFailsWithThePlainOne) {
    for (const DemonstrationCase& c : kDemonstrations) {
        SCOPED_TRACE(c.file);
        const RunResult own = RunSim("--exercise " + Example(c.file));
        EXPECT_EQ(own.exitCode, 0) << own.err;
        EXPECT_TRUE(ExpectGoalRows(own, c.checks)) << own.out;

        std::string text = test::ReadFile(std::string(CORVELAN_EXAMPLES) + "/" + c.file);
        const std::size_t at = text.find(c.form);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.form).size(), c.plain);
        const std::string dir = corvelan::test::MakeTempDir("corvelan-demo");
        ASSERT_FALSE(dir.empty());
        const std::string path = dir + "/plain.toml";
        std::ofstream(path, std::ios::binary) << text;
        const RunResult plain = RunSim("--exercise " + Quoted(path));
        fs::remove_all(dir);
        EXPECT_EQ(plain.exitCode, 1) << plain.err;
        const std::vector<std::string> rows = Lines(plain.out);
        EXPECT_EQ(rows.size(), c.checks.size() + 1);
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(rows[i].ends_with(",no")) << rows[i];
    }
}

// --exercise F --metrics prints what the file's settings typed by hand print.
TEST(SimExercise, RunsAsTheSameOptionsGivenByHand) {
    struct Case {
        const char* file;
        const char* extra;  // options given with --exercise
        const char* byHand;
        std::size_t steps;
    };
    const Case cases[] = {
        {"tiempo_muerto.toml", "",
         "--plant-k 0.01 --dead-time 200 --noise 0 --seconds 20 --kp 2 --ti 800 --td 0 --step 0=60 --step 10=30", 2},
        {"ruido.toml", "",
         "--meas-noise 0.5 --seed 7 --seconds 30 --kp 8 --ti 400 --td 100 --step 0=50 --step 15=70", 2},
        {"perturbacion.toml", "", "--plant-k 0.02 --seconds 25 --kp 2 --ti 0 --td 0 --step 0=50 --load 10=-20", 2},
        {"segundo_orden.toml", "",
         "--plant-k 0.02 --stages 3 --seconds 30 --kp 1 --ti 3000 --td 0 --step 0=40 --step 15=70", 2},
        {"manual_automatico.toml", "",
         "--seconds 16 --kp 2 --ti 1000 --td 0 --step 0=50 --mode 0=manual --step 8=80 --mode 8=auto", 2},
        {"ganancias_fijas.toml", "",
         "--plant-k 0.02 --no-limit --seconds 24 --kp 6 --ki 30 --kd 0 --step 0=40 --step 8=60 --step 16=95", 3},
        // The line's tuning and seed over the file's.
        {"ruido.toml", "--kp 20 --ti 100 --td 0 --seed 3",
         "--meas-noise 0.5 --seed 3 --seconds 30 --kp 20 --ti 100 --td 0 --step 0=50 --step 15=70", 2},
        {"ganancias_fijas.toml", "--seed 5 --kp 8 --ti 2000 --td 0",
         "--plant-k 0.02 --no-limit --seconds 24 --kp 8 --ti 2000 --td 0 --step 0=40 --step 8=60 --step 16=95", 3},
        // [controlador] as the controller's options.
        {"antiwindup.toml", "",
         "--dead-time 300 --seconds 10 --kp 2 --ti 600 --td 0 --step 0=80 --antiwindup conditional", 1},
        {"antiwindup.toml", "--kp 3 --ti 800 --td 0",
         "--dead-time 300 --seconds 10 --kp 3 --ti 800 --td 0 --step 0=80 --antiwindup conditional", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.extra);
        const RunResult exercise = RunSim("--exercise " + Example(c.file) + " " + c.extra + " --metrics");
        const RunResult byHand = RunSim(std::string(c.byHand) + " --metrics");
        ASSERT_EQ(exercise.exitCode, 0) << exercise.err;
        ASSERT_EQ(byHand.exitCode, 0) << byHand.err;
        EXPECT_EQ(exercise.out, byHand.out);
        EXPECT_EQ(Lines(exercise.out).size(), 1 + c.steps)
            << "one segment per step and per load change";
    }
}

class SimExerciseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = corvelan::test::MakeTempDir("corvelan-simex");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_;
};

constexpr const char* kRun = "titulo = \"t\"\n[corrida]\nsegundos = 3\n";

// A file's name is the command line's UTF-8 on every system: on Windows a
// name outside the ANSI code page ("Ω") opens as one inside it does.
TEST_F(SimExerciseFiles, NamesOutsideAsciiOpen) {
    const std::string text = test::ReadFile(std::string(CORVELAN_EXAMPLES) + "/primer_orden.toml");
    const RunResult plain = RunSim("--exercise " + Quoted(Write("plain.toml", text)));
    ASSERT_FALSE(plain.out.empty()) << plain.err;
    for (const char* name : {"\xCE\xA9mega.toml", "se\xC3\xB1" "al.toml"}) {
        SCOPED_TRACE(name);
        const std::string path = dir_ + "/" + name;
        std::ofstream(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary) << text;
        const RunResult r = RunSim("--exercise " + Quoted(path));
        EXPECT_EQ(r.out, plain.out) << r.err;
        EXPECT_EQ(r.exitCode, plain.exitCode);
        // A missing one is named as typed.
        ExpectRefused(RunSim("--exercise " + Quoted(dir_ + "/no-" + name)),
                      dir_ + "/no-" + name + ": el archivo no existe\n");
    }
}

// The table for people prints a limit as a person reads it: not 309 digits
// for the largest a file may give, not 0 for a tiny one. The CSV keeps the
// shortest exact text.
TEST_F(SimExerciseFiles, TheTablePrintsLimitsAPersonCanRead) {
    const std::string path = Write("limites.toml", std::string(kRun) +
                                                       "[[escalon]]\nt_s = 0\nsp = 50\n"
                                                       "[[objetivo]]\nescalon = 1\n"
                                                       "iae_max = 1.7976931348623157e308\nise_max = 0.00002\n");
    const RunResult table = RunSim("--exercise " + Quoted(path) + " --table");
    const std::vector<std::string> lines = Lines(table.out);
    ASSERT_EQ(lines.size(), 4u) << table.out;
    EXPECT_EQ(lines[0], "objetivo  tramo      métrica     límite  valor  unidad  cumple");
    EXPECT_TRUE(lines[1].starts_with("1         escalón 1  IAE      1.798e308  ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("1         escalón 1  ISE           2e-5  ")) << lines[2];
    const RunResult csv = RunSim("--exercise " + Quoted(path));
    EXPECT_EQ(Split(Lines(csv.out).at(1)).at(3), "1.7976931348623157e+308");
}

// The largest gains the loop takes give finite terms in every row.
TEST(SimBinaryGains, TheLargestGainsGiveFiniteTerms) {
    for (const char* args : {"--kp 1e9 --ti 0 --td 0", "--kp -1e9 --ki -1e9 --kd 1e9", "--kp 465 --ti 1 --td 2147483647"}) {
        SCOPED_TRACE(args);
        const RunResult r = RunSim(std::string(args) + " --seconds 2 --step 1=0");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> rows = Lines(r.out);
        ASSERT_EQ(rows.size(), 201u);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            for (const std::string& field : Split(rows[i])) {
                ASSERT_TRUE(std::isfinite(std::stod(field))) << rows[i];
            }
        }
    }
}

// Every goal key takes its value from its step's segment, in the column
// --metrics prints it; a metric left undefined fails with an empty value.
TEST_F(SimExerciseFiles, GoalValuesComeFromTheirStepsSegment) {
    const std::string path = Write("todas.toml", std::string(kRun) +
                                                     "[[escalon]]\nt_s = 0\nsp = 50\n"
                                                     "[[escalon]]\nt_s = 2.9\nsp = 90\n"  // 100 ms: never at 90 %
                                                     "[[objetivo]]\nescalon = 1\n"
                                                     "itae_max = 1000\npico_max_ms = 5000\nise_max = 1e6\n"
                                                     "iae_max = 1e6\nestablecimiento_max_ms = 5000\n"
                                                     "sobrepaso_max = 1000\nsubida_max_ms = 5000\n"
                                                     "[[objetivo]]\nescalon = 2\n"
                                                     "establecimiento_max_ms = 100000\nsubida_max_ms = 100000\n"
                                                     "iae_max = 0\n");
    const RunResult goals = RunSim("--exercise " + Quoted(path));
    const RunResult metrics = RunSim("--exercise " + Quoted(path) + " --metrics");
    ASSERT_EQ(metrics.exitCode, 0) << metrics.err;
    const std::vector<std::string> segments = Lines(metrics.out);
    ASSERT_EQ(segments.size(), 3u);
    const std::vector<std::string> s1 = Split(segments[1]), s2 = Split(segments[2]);
    ASSERT_EQ(s1.size(), 15u);
    ASSERT_EQ(s2.size(), 15u);
    // t_ms,from,to,rise_ms,peak_ms,overshoot_pct,settling_ms,iae,ise,itae
    EXPECT_EQ(goals.exitCode, 1);
    EXPECT_EQ(Lines(goals.out),
              (std::vector<std::string>{
                  kHeader,
                  "1,1,itae_max,1000," + s1[9] + ",si",
                  "1,1,pico_max_ms,5000," + s1[4] + ",si",
                  "1,1,ise_max,1e+06," + s1[8] + ",si",  // the shortest form that reads back
                  "1,1,iae_max,1e+06," + s1[7] + ",si",
                  "1,1,establecimiento_max_ms,5000," + s1[6] + ",si",
                  "1,1,sobrepaso_max,1000," + s1[5] + ",si",
                  "1,1,subida_max_ms,5000," + s1[3] + ",si",
                  "2,2,establecimiento_max_ms,1e+05,,no",
                  "2,2,subida_max_ms,1e+05,,no",
                  "2,2,iae_max,0," + s2[7] + ",no",
              }));
    for (const std::string& v : {s1[3], s1[4], s1[5], s1[6]}) EXPECT_FALSE(v.empty()) << "step 1 is defined";
    EXPECT_TRUE(s2[3].empty() && s2[6].empty());
}

// Every key of [controlador] as its option: a form far from the plain law,
// with a switch from manual to automatic for the bumpless start.
TEST_F(SimExerciseFiles, TheControllerTableRunsAsItsOptions) {
    const std::string schedule =
        "[[escalon]]\nt_s = 0\nsp = 40\nmodo = \"manual\"\n"
        "[[escalon]]\nt_s = 1\nsp = 70\nmodo = \"automatico\"\n"
        "[[escalon]]\nt_s = 2\nsp = 20\n";
    const std::string path = Write("forma.toml", std::string(kRun) + schedule +
                                                     "[controlador]\nderivada = \"medida\"\n"
                                                     "filtro_derivada_ms = 50\npeso_consigna = 0.5\n"
                                                     "antiwindup = \"retrocalculo\"\nseguimiento_ms = 400\n"
                                                     "sin_salto = true\nbloqueado = true\n");
    const std::string byHand = "--seconds 3 --step 0=40 --mode 0=manual --step 1=70 --mode 1=auto --step 2=20";
    const RunResult exercise = RunSim("--exercise " + Quoted(path) + " --metrics");
    const RunResult formByHand = RunSim(byHand +
                                        " --d-on pv --d-filter 50 --sp-weight 0.5 --antiwindup backcalc "
                                        "--tracking 400 --bumpless --metrics");
    const RunResult plainByHand = RunSim(byHand + " --metrics");
    ASSERT_EQ(exercise.exitCode, 0) << exercise.err;
    ASSERT_EQ(formByHand.exitCode, 0) << formByHand.err;
    EXPECT_EQ(Lines(exercise.out).size(), 4u);
    EXPECT_EQ(exercise.out, formByHand.out);
    EXPECT_NE(exercise.out, plainByHand.out) << "the form changes the run";
}

// A loop whose linear part is unstable meets no goal, whatever its run
// measured: a negative Kp never moves the level (no overshoot), a huge one
// chatters between the output's limits; both read as met before.
TEST_F(SimExerciseFiles, AnUnstableLoopFailsEveryGoal) {
    const std::string path = Write("inestable.toml", std::string(kRun) +
                                                         "[[escalon]]\nt_s = 0\nsp = 50\n"
                                                         "[[objetivo]]\nescalon = 1\nsobrepaso_max = 10\n"
                                                         "variacion_total_max = 1e9\n");
    struct Case {
        const char* tuning;
        const char* table;  // the table's first row
    };
    const Case cases[] = {
        {"--kp -1.5 --ti 400 --td 0",
         "1         escalón 1  sobrepaso                10      —  %       no: el lazo es inestable"},
        {"--kp 1000 --ti 400 --td 100",
         "1         escalón 1  sobrepaso                10      —  %       no: el lazo es inestable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tuning);
        const RunResult r = RunSim("--exercise " + Quoted(path) + " " + c.tuning);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{kHeader, "1,1,sobrepaso_max,10,,no",
                                                          "1,1,variacion_total_max,1e+09,,no"}));
        const RunResult table = RunSim("--exercise " + Quoted(path) + " " + c.tuning + " --table");
        const std::vector<std::string> lines = Lines(table.out);
        ASSERT_EQ(lines.size(), 4u) << table.out;
        EXPECT_EQ(lines[1], c.table);
        EXPECT_TRUE(lines[2].ends_with("—  %       no: el lazo es inestable")) << lines[2];
        EXPECT_EQ(lines[3], "0 de 1 objetivos (0 de 2 límites)");
    }
    // The same goals met by a working tuning: the test is of the loop, not of the file.
    EXPECT_EQ(RunSim("--exercise " + Quoted(path) + " --kp 2 --ti 1000 --td 0").exitCode, 0);
}

// A goal on the loop reads the margins --margins prints for the same loop:
// the file's plant and form with the tuning run, on the loop's own row.
TEST_F(SimExerciseFiles, MarginGoalsAreTheMarginsOfTheLoop) {
    const std::string path = Write("robustez.toml", std::string(kRun) +
                                                        "[planta]\nk = 0.01\ntiempo_muerto_ms = 300\n"
                                                        "[controlador]\nfiltro_derivada_ms = 20\n"
                                                        "[sintonia]\nkp = 1\nti_ms = 1000\ntd_ms = 100\n"
                                                        "[[escalon]]\nt_s = 0\nsp = 50\n"
                                                        "[[objetivo]]\nms_max = 1.6\nmargen_ganancia_min = 2\n"
                                                        "margen_fase_min = 45\n");
    const std::string plant = "--plant-k 0.01 --dead-time 300 --d-filter 20";
    bool met = false, missed = false;
    for (const std::string tuning : {"", " --kp 0.5 --ti 1500 --td 0", " --kp 3 --ti 500 --td 150"}) {
        SCOPED_TRACE(tuning);
        const std::string asRun = tuning.empty() ? " --kp 1 --ti 1000 --td 100" : tuning;
        const RunResult margins = RunSim("--margins " + plant + asRun);
        ASSERT_EQ(margins.exitCode, 0) << margins.err;
        // gm,pm_deg,ms,wc_rad_s,w180_rad_s,stable
        const std::vector<std::string> m = Split(Lines(margins.out).at(1));
        ASSERT_EQ(m.at(5), "1");
        EXPECT_EQ(RunSim("--margins --exercise " + Quoted(path) + tuning).out, margins.out);

        const RunResult goals = RunSim("--exercise " + Quoted(path) + tuning);
        const bool msOk = std::stod(m[2]) <= 1.6, gmOk = std::stod(m[0]) >= 2, pmOk = std::stod(m[1]) >= 45;
        const auto yes = [](bool ok) { return ok ? ",si" : ",no"; };
        EXPECT_EQ(Lines(goals.out), (std::vector<std::string>{kHeader, "1,lazo,ms_max,1.6," + m[2] + yes(msOk),
                                                              "1,lazo,margen_ganancia_min,2," + m[0] + yes(gmOk),
                                                              "1,lazo,margen_fase_min,45," + m[1] + yes(pmOk)}));
        EXPECT_EQ(goals.exitCode, msOk && gmOk && pmOk ? 0 : 1);
        met = met || (msOk && gmOk && pmOk);
        missed = missed || (!msOk && !gmOk && !pmOk);
    }
    EXPECT_TRUE(met && missed) << "one tuning meets all three, one misses all three";

    const std::vector<std::string> table =
        Lines(RunSim("--exercise " + Quoted(path) + " --kp 0.5 --ti 1500 --td 0 --table").out);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_TRUE(table[1].starts_with("1         lazo   Ms      ")) << table[1];
    EXPECT_TRUE(table[3].starts_with("1         lazo   margen de fase ")) << table[3];
}

// A hidden plant's margins are the student's, and the plant stays hidden.
TEST(SimExercise, MarginsOfAHiddenPlantAreTheStudents) {
    const RunResult ana = RunSim("--margins --exercise " + Example("planta_oculta.toml") + " --student ana");
    ASSERT_EQ(ana.exitCode, 0) << ana.err;
    // ana's plant, as --reveal prints it; the file's tuning is Kp 8, TI 400 ms.
    EXPECT_EQ(ana.out, RunSim("--margins --plant-k 0.013812063408682348 --dead-time 351 --plant-gain "
                              "1.1367346107782828 --kp 8 --ti 400 --td 0")
                           .out);
    EXPECT_TRUE(Lines(ana.out).at(1).ends_with(",0")) << "Kp 8 is too much for ana's plant";
    ExpectRefused(RunSim("--margins --exercise " + Example("planta_oculta.toml")),
                  "corvelan-sim: --exercise: " + std::string(CORVELAN_EXAMPLES) +
                      "/planta_oculta.toml tiene la planta oculta (planta.oculta = true): dé --student ID, o --grade "
                      "ARCHIVO para la clase\n");
    ExpectRefused(RunSim("--margins --exercise " + Example("planta_oculta.toml") + " --student ana --table"),
                  "corvelan-sim: --table: no con --margins (--margins da los márgenes de una sintonía: la del "
                  "ejercicio, o la de la línea, en la planta del alumno con --student)\n");
    ExpectRefused(RunSim("--margins --exercise " + Example("planta_oculta.toml") + " --student ana --kp 3 --ti 400 --td 1"),
                  "corvelan-sim: --exercise: td_ms: el ejercicio lo fija en 0 (sintonia.fijos), y aquí vale 1\n");
}

TEST_F(SimExerciseFiles, AFileWithoutGoalsPasses) {
    const std::string path = Write("sin.toml", std::string(kRun) + "[[escalon]]\nt_s = 1\nsp = 30\n");
    const RunResult r = RunSim("--exercise " + Quoted(path));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string(kHeader) + "\n");
}

TEST_F(SimExerciseFiles, ABadFileExitsTwoWithTheReadersLine) {
    const std::string steps = "[[escalon]]\nt_s = 0\nsp = 50\n";
    struct Case {
        std::string path;
        std::string expected;  // the whole line, or its start when it ends in "..."
    };
    const std::string unknown = Write("tau.toml", std::string(kRun) + steps + "[planta]\ntau = 1\n");
    const std::string late = Write("tarde.toml", std::string(kRun) + "[[escalon]]\nt_s = 3\nsp = 50\n");
    const std::string gains = Write("ki.toml", std::string(kRun) + steps +
                                                   "[sintonia]\nauto = false\nkp = 2\n"
                                                   "ki = 1.7976931348623157e308\nkd = 0\n");
#ifdef _WIN32
    // No FIFO on Windows: a device's reserved name is what would block there.
    const std::string fifo = dir_ + "/nul.toml";
    const std::string fifoLine = fifo + ": es un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, "
                                        "COM1…COM9, LPT1…LPT9) y no se puede leer como ejercicio";
#else
    const std::string fifo = dir_ + "/tuberia.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoLine =
        fifo + ": no es un archivo normal (una tubería, un dispositivo o un socket no se pueden leer como ejercicio)";
#endif
    const Case cases[] = {
        {unknown, unknown + ":8:1: clave desconocida 'tau' en [planta]..."},
        {late, late + ":5:7: escalon[1].t_s = 3 no llega a aplicarse..."},
        {dir_ + "/falta.toml", dir_ + "/falta.toml: el archivo no existe"},
        {dir_, dir_ + ": es una carpeta, no un archivo de ejercicio"},
        // Gains the reader lets through but "Aplicar" refuses.
        {gains, gains + ": sintonia: La ganancia Ki se sale de rango: escrita en su casilla no se podría volver a leer"},
        // A line break in the name still gives one line.
        {dir_ + "/a\nb.toml", dir_ + "/a b.toml: el archivo no existe"},
        // A pipe nobody writes to is refused at once, not waited on.
        {fifo, fifoLine},
        {"", "no se ha indicado ningún archivo de ejercicio (la ruta está vacía)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const bool prefix = c.expected.ends_with("...");
        ExpectRefused(RunSim("--exercise " + Quoted(c.path)),
                      prefix ? c.expected.substr(0, c.expected.size() - 3) : c.expected + "\n");
    }
}

TEST(SimExercise, RefusesOptionsThatDoNotGoWithIt) {
    struct Case {
        const char* args;
        const char* mention;
    };
    const Case cases[] = {
        // What the file sets.
        {"--plant-k 0.02", "--plant-k: no con --exercise"},
        {"--noise 1", "--noise: no con --exercise"},
        {"--no-limit", "--no-limit: no con --exercise"},
        {"--dead-time 100", "--dead-time: no con --exercise"},
        {"--step 1=20", "--step: no con --exercise"},
        {"--mode 1=auto", "--mode: no con --exercise"},
        {"--manual", "--manual: no con --exercise"},
        {"--seconds 5", "--seconds: no con --exercise"},
        // Runs that are not an exercise's.
        {"--every 2", "--every: no con --exercise"},
        {"--realtime", "--realtime: no con --exercise"},
        {"--relay", "--relay: no con --exercise"},
        {"--metrics --realtime", "--realtime: no con --exercise"},
        // A tuning is given whole or not at all.
        {"--kp 3", "falta --ti"},
        {"--kp 3 --ti 100", "falta --td"},
        {"--ti 100 --td 0", "falta --kp"},
        {"--ki 1 --kd 0", "falta --kp"},
        {"--kp 3 --ki 1", "--ki"},
        {"--kp 3 --ti 1500 --td 0 --ki 1 --kd 0", "--ti no va con --ki y --kd"},
        {"--kp 3 --td 0 --ki 1 --kd 0", "--td no va con --ki y --kd"},
        {"--kp 1e308 --ti 0 --td 2000", "la Kd derivada"},
        {"--exercise x.toml", "dada dos veces"},
        {"--seed -1", "--seed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRefused(RunSim("--exercise " + Example("ruido.toml") + " " + c.args), "corvelan-sim: ", c.mention);
    }
    SCOPED_TRACE("--exercise");
    ExpectRefused(RunSim("--exercise"), "corvelan-sim: ", "falta el valor");
}

}  // namespace
}  // namespace corvelan::sim
