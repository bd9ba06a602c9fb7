// Behaviours of the simulator that change a printed result, each shown from
// outside: a class file's explicit gains, the goal each segment answers,
// the keys an exercise fixes, where the process noise enters, the table's
// columns with names outside ASCII, and a load's largest deviation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/text.h"
#include "sim_run.h"
#include "support/portable.h"

namespace corvelan::sim {
using test::Lines;
using test::RunResult;
using test::RunSim;
using test::Split;
namespace {

namespace fs = std::filesystem;

class SimBehaviour : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = corvelan::test::MakeTempDir("corvelan-behaviour");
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

// A hidden plant without fixed keys: each student's own plant, any tuning.
const char* const kHiddenFree =
    "titulo = \"Oculta\"\n[planta]\noculta = true\nk = [0.006, 0.02]\ntiempo_muerto_ms = [100, 600]\n"
    "ganancia = [0.8, 1.5]\n[corrida]\nsegundos = 20\nsemilla = 2024\n[[escalon]]\nt_s = 0\nsp = 60\n"
    "[[objetivo]]\nescalon = 1\nsobrepaso_max = 5\nestablecimiento_max_ms = 6000\n";

// Rows of "alumno,kp,ki,kd" with kd other than 0: each student's graded rows
// are that student's own run with those three gains, and the derivative
// changes them (a class read without its kd would grade another loop).
TEST_F(SimBehaviour, AClassWithExplicitGainsGradesEachStudentsOwnRun) {
    const std::string ex = Write("oculta.toml", kHiddenFree);
    const struct {
        const char* student;
        const char* kp;
        const char* ki;
        const char* kd;
    } rows[] = {{"ana", "1.2", "1.5", "0.3"}, {"luis", "0.8", "1", "0.45"}, {"eva", "2", "2.5", "0.2"}};
    std::string csv = "alumno,kp,ki,kd\n";
    for (const auto& r : rows) csv += std::string(r.student) + "," + r.kp + "," + r.ki + "," + r.kd + "\n";
    const RunResult graded = RunSim("--exercise " + ex + " --grade " + Write("clase.csv", csv));
    ASSERT_EQ(graded.exitCode, 0) << graded.err;
    const std::vector<std::string> out = Lines(graded.out);
    ASSERT_EQ(out.size(), 1 + 3 * 2 + 1 + 1 + 3u) << graded.out;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.student);
        const std::string tuning = std::string(" --kp ") + r.kp + " --ki " + r.ki + " --kd ";
        const RunResult own = RunSim("--exercise " + ex + " --student " + r.student + tuning + r.kd);
        const std::vector<std::string> ownRows = Lines(own.out);
        ASSERT_EQ(ownRows.size(), 3u) << own.err;
        EXPECT_EQ(out[1 + 2 * i], std::string(r.student) + "," + ownRows[1]);
        EXPECT_EQ(out[2 + 2 * i], std::string(r.student) + "," + ownRows[2]);
        const RunResult withoutKd = RunSim("--exercise " + ex + " --student " + r.student + tuning + "0");
        EXPECT_NE(Lines(withoutKd.out), ownRows) << "kd must change the graded run";
    }
}

// Two steps, a load on the second step's tick (measured with that step),
// then loads and a step: each goal takes the segment it names, found by the
// time each segment starts in the --metrics rows. A load goal never takes a
// step's segment of the same number, nor a step goal a load's.
TEST_F(SimBehaviour, EachGoalTakesTheSegmentItNames) {
    const std::string path = Write(
        "tramos.toml",
        "titulo = \"t\"\n[sintonia]\nkp = 2\nti_ms = 800\ntd_ms = 0\n[corrida]\nsegundos = 16\n"
        "[[escalon]]\nt_s = 0\nsp = 40\n[[escalon]]\nt_s = 5\nsp = 60\n[[escalon]]\nt_s = 10\nsp = 50\n"
        "[[perturbacion]]\nt_s = 5\ncarga = -10\n[[perturbacion]]\nt_s = 8\ncarga = 15\n"
        "[[perturbacion]]\nt_s = 12\ncarga = -5\n"
        "[[objetivo]]\nperturbacion = 2\niae_max = 1e9\ndesviacion_max = 1e9\n"
        "[[objetivo]]\nescalon = 2\niae_max = 1e9\n"
        "[[objetivo]]\nescalon = 3\niae_max = 1e9\n"
        "[[objetivo]]\nperturbacion = 3\niae_max = 1e9\nrecuperacion_max_ms = 100000\n");
    const RunResult goals = RunSim("--exercise " + path);
    const RunResult metrics = RunSim("--exercise " + path + " --metrics");
    ASSERT_EQ(metrics.exitCode, 0) << metrics.err;
    // t_ms,...,iae (7),...,kind (10),max_dev (11),recovery_ms (12): the segment starting at each time.
    std::map<std::string, std::vector<std::string>> byStart;
    const std::vector<std::string> segments = Lines(metrics.out);
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const std::vector<std::string> f = Split(segments[i]);
        byStart[f.at(0)] = f;
    }
    // 0: step 1; 5000: step 2 with load 1; 8000: load 2; 10000: step 3; 12000: load 3.
    ASSERT_EQ(byStart.size(), 5u) << metrics.out;
    EXPECT_EQ(byStart.at("5000").at(10), "step");
    EXPECT_EQ(byStart.at("8000").at(10), "load");
    const struct {
        const char* goal;  // objetivo,escalon,metrica
        const char* start;
        std::size_t column;
    } expected[] = {
        {"1,p2,iae_max", "8000", 7},        {"1,p2,desviacion_max", "8000", 11}, {"2,2,iae_max", "5000", 7},
        {"3,3,iae_max", "10000", 7},        {"4,p3,iae_max", "12000", 7},       {"4,p3,recuperacion_max_ms", "12000", 12},
    };
    const std::vector<std::string> rows = Lines(goals.out);
    ASSERT_EQ(rows.size(), 1 + std::size(expected)) << goals.out;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].goal);
        const std::vector<std::string> f = Split(rows[i + 1]);
        ASSERT_EQ(f.size(), 6u);
        EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], expected[i].goal);
        const std::string& want = byStart.at(expected[i].start).at(expected[i].column);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(f[4], want);
    }
}

// Each of the five keys sintonia.fijos can name holds on the command line
// and in a class file: a tuning that changes it is refused (the line with 2,
// the class row told and skipped), one that keeps it and changes another
// runs.
TEST_F(SimBehaviour, EachFixedKeyHoldsOnTheLineAndInAClass) {
    const std::string base = "titulo = \"t\"\n[corrida]\nsegundos = 2\n[[escalon]]\nt_s = 0\nsp = 50\n";
    const struct {
        const char* key;
        const char* tuning;  // the file's [sintonia]
        const char* keeps;   // a line tuning that keeps the key and changes another
        const char* changes;
        const char* header;  // the class file's
        const char* keepsRow;
        const char* changesRow;
        const char* fault;
    } cases[] = {
        {"kp", "kp = 2\nti_ms = 800\ntd_ms = 50\n", "--kp 2 --ti 900 --td 50", "--kp 3 --ti 800 --td 50",
         "alumno,kp,ti_ms,td_ms", "a,2,900,50", "b,3,800,50", "kp: el ejercicio lo fija en 2 (sintonia.fijos), y aquí vale 3"},
        {"ti_ms", "kp = 2\nti_ms = 800\ntd_ms = 50\n", "--kp 3 --ti 800 --td 50", "--kp 2 --ti 900 --td 50",
         "alumno,kp,ti_ms,td_ms", "a,3,800,50", "b,2,900,50",
         "ti_ms: el ejercicio lo fija en 800 (sintonia.fijos), y aquí vale 900"},
        {"td_ms", "kp = 2\nti_ms = 800\ntd_ms = 50\n", "--kp 3 --ti 900 --td 50", "--kp 2 --ti 800 --td 60",
         "alumno,kp,ti_ms,td_ms", "a,3,900,50", "b,2,800,60",
         "td_ms: el ejercicio lo fija en 50 (sintonia.fijos), y aquí vale 60"},
        {"ki", "auto = false\nkp = 2\nki = 2.5\nkd = 0.1\n", "--kp 3 --ki 2.5 --kd 0.2", "--kp 2 --ki 3 --kd 0.1",
         "alumno,kp,ki,kd", "a,3,2.5,0.2", "b,2,3,0.1", "ki: el ejercicio lo fija en 2.5 (sintonia.fijos), y aquí vale 3"},
        {"kd", "auto = false\nkp = 2\nki = 2.5\nkd = 0.1\n", "--kp 3 --ki 3 --kd 0.1", "--kp 2 --ki 2.5 --kd 0.2",
         "alumno,kp,ki,kd", "a,3,3,0.1", "b,2,2.5,0.2", "kd: el ejercicio lo fija en 0.1 (sintonia.fijos), y aquí vale 0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string ex =
            Write(std::string(c.key) + ".toml", base + "[sintonia]\n" + c.tuning + "fijos = [\"" + c.key + "\"]\n");
        const RunResult keeps = RunSim("--exercise " + ex + " " + c.keeps);
        EXPECT_EQ(keeps.exitCode, 0) << keeps.err;
        test::ExpectRefused(RunSim("--exercise " + ex + " " + c.changes),
                            "corvelan-sim: --exercise: " + std::string(c.fault) + "\n");
        const std::string cls = Write(std::string(c.key) + ".csv",
                                      std::string(c.header) + "\n" + c.keepsRow + "\n" + c.changesRow + "\n");
        const RunResult graded = RunSim("--exercise " + ex + " --grade " + cls);
        EXPECT_EQ(graded.exitCode, 1);
        EXPECT_EQ(graded.err, cls + ":3: " + c.fault + "\n");
        EXPECT_TRUE(graded.out.ends_with("\nalumno,cumplidos,total\na,0,0\n")) << graded.out;
    }
}

double Deviation(const std::string& noisy, const std::string& clean, std::size_t from) {
    const std::vector<std::string> a = Lines(noisy), b = Lines(clean);
    double sum = 0, sumSq = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < a.size() && i < b.size(); ++i) {
        const double d = std::stod(Split(a[i]).at(3)) - std::stod(Split(b[i]).at(3));
        sum += d;
        sumSq += d * d;
        ++n;
    }
    const double mean = sum / static_cast<double>(n);
    return std::sqrt(sumSq / static_cast<double>(n) - mean * mean);
}

// --noise disturbs the last stage only, as the help says: in open loop pv's
// departure from the noiseless run is then one stage's filtered noise, of
// the standard deviation the manual works out, sqrt((1 - K)^2 sw^2 /
// (1 - (1 - K)^2)) with sw = (noise / 100) / sqrt(12): 0.2026 for noise 10
// and K 0.01, whatever the count of stages. Noise on an earlier stage would
// be filtered again by each stage after it, far below that.
TEST_F(SimBehaviour, NoiseDisturbsOnlyTheLastStage) {
    const double sw = 0.1 / std::sqrt(12.0);
    const double expected = std::sqrt(0.99 * 0.99 * sw * sw / (1 - 0.99 * 0.99));
    for (const char* stages : {"1", "2", "4"}) {
        SCOPED_TRACE(stages);
        const std::string run = std::string("--manual --seconds 400 --plant-k 0.01 --stages ") + stages;
        const RunResult noisy = RunSim(run + " --noise 10 --seed 11");
        const RunResult clean = RunSim(run + " --noise 0 --seed 11");
        ASSERT_EQ(noisy.exitCode, 0) << noisy.err;
        // After the first 20 s, once the noise's own transient has passed.
        EXPECT_NEAR(Deviation(noisy.out, clean.out, 2000), expected, 0.08 * expected);
    }
}

// The table for people lines its columns up in characters, not bytes: names
// with accents, an eñe or a diaeresis take as much room as they show.
TEST_F(SimBehaviour, TheTableAlignsNamesOutsideAscii) {
    const std::string cls = Write("clase.csv", "alumno,kp,ti_ms,td_ms\nJosé Ñúñez,1,1000,0\nzoë,1.5,300,0\nal,1,800,0\n");
    const RunResult r = RunSim("--exercise " + std::string(CORVELAN_EXAMPLES) + "/planta_oculta.toml --table --grade " +
                               cls);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    const auto summary = std::find(lines.begin(), lines.end(), "Resumen");
    ASSERT_NE(summary, lines.end()) << r.out;
    ASSERT_EQ(lines.end() - summary, 4) << r.out;
    const char* names[] = {"José Ñúñez", "zoë", "al"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& line = *(summary + 1 + static_cast<std::ptrdiff_t>(i));
        ASSERT_TRUE(line.starts_with(names[i])) << line;
        // The tally starts two characters past the longest name, "José Ñúñez".
        const std::size_t tally = line.find(" de 1 objetivos");
        ASSERT_NE(tally, std::string::npos) << line;
        EXPECT_EQ(Utf8Chars(line.substr(0, tally - 1)), 12u) << line;
    }
    EXPECT_NE(r.out.find("Alumno: José Ñúñez\n"), std::string::npos);
}

// A load's largest deviation is the largest |sp - pv| of its segment, on
// either side of the set point: a load that pushes pv above it counts as one
// that pulls pv below. Worked from the tick rows of the same run.
TEST_F(SimBehaviour, ALoadsLargestDeviationTakesEitherSide) {
    for (const char* load : {"20", "-20"}) {
        SCOPED_TRACE(load);
        const std::string run = std::string("--kp 2 --ti 800 --td 0 --seconds 20 --step 0=50 --load 10=") + load;
        const RunResult metrics = RunSim(run + " --metrics");
        const RunResult ticks = RunSim(run);
        ASSERT_EQ(metrics.exitCode, 0) << metrics.err;
        const std::vector<std::string> segments = Lines(metrics.out);
        ASSERT_EQ(segments.size(), 3u) << metrics.out;
        const std::vector<std::string> f = Split(segments[2]);
        ASSERT_EQ(f.at(10), "load");
        // Ticks 1001 to 2000: the load acts from the tick that sees t = 10 s.
        double largest = 0, above = 0;
        const std::vector<std::string> rows = Lines(ticks.out);
        for (std::size_t i = 1001; i < rows.size(); ++i) {
            const std::vector<std::string> t = Split(rows[i]);
            const double d = std::stod(t.at(2)) - std::stod(t.at(3));
            largest = std::max(largest, std::fabs(d));
            above = std::max(above, -d);
        }
        EXPECT_DOUBLE_EQ(std::stod(f.at(11)), largest);
        // pv went past the set point by some points either way.
        EXPECT_GT(load[0] == '-' ? largest : above, 2.0);
    }
}

}  // namespace
}  // namespace corvelan::sim
