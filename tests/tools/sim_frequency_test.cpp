// corvelan-sim's plant identification, tuning rules and margins, through the
// binary: the rows as printed, the errors as one line.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/tuning_rules.h"
#include "sim_run.h"
#include "support/ultimate_points.h"

namespace corvelan::sim::test {
namespace {

double Field(const std::vector<std::string>& f, std::size_t i) { return std::stod(f.at(i)); }

// The single stage is the model itself: T = -DeltaT / ln(1 - K), L the dead
// time. The step goes where g times it stays below 100 %, so that the level
// never clips; each run lasts the dead time and four time constants past it.
TEST(SimIdentify, StepTestReturnsTheSingleStagePlant) {
    struct Case {
        double k, gain;
        int deadMs;
    };
    const Case cases[] = {
        {0.001, 1, 0},    {0.001, 0.2, 2000}, {0.001, 5, 500}, {0.01, 1, 200},  {0.01, 0.2, 0},
        {0.01, 5, 2000},  {0.065, 1, 2000},   {0.065, 0.2, 500}, {0.065, 5, 0}, {0.03, 2.5, 1230},
    };
    for (const Case& c : cases) {
        const double tMs = -10 / std::log(1 - c.k);
        const double target = std::fmin(50, 80 / c.gain);
        const double seconds = 1 + (c.deadMs + 4 * tMs) / 1000 + 1;
        const std::string args = "--identify step --plant-k " + std::to_string(c.k) + " --plant-gain " +
                                 std::to_string(c.gain) + " --dead-time " + std::to_string(c.deadMs) +
                                 " --step 1=" + std::to_string(target) + " --seconds " + std::to_string(seconds);
        SCOPED_TRACE(args);
        const RunResult r = RunSim(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "method,gain,t_ms,l_ms,rmse");
        const std::vector<std::string> f = Split(lines[1]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[0], "step");
        EXPECT_NEAR(Field(f, 1), c.gain, 0.01 * c.gain);
        EXPECT_NEAR(Field(f, 2), tMs, 0.01 * tMs);
        EXPECT_EQ(Field(f, 3), c.deadMs);
        EXPECT_LT(Field(f, 4), 1e-6) << "the plant is the model";
    }
}

// --fit-stages auto: the plant's ladder back, with its count in the row's
// last column; a count given is fitted as given; without a step test it is
// refused.
TEST(SimIdentify, FitStagesRecoversTheLadder) {
    struct Case {
        int stages;
        double k, gain;
        int deadMs;
    };
    const Case cases[] = {{1, 0.03, 2.5, 1230}, {2, 0.02, 1, 0}, {3, 0.065, 0.5, 300}, {4, 0.01, 1.5, 2000}};
    for (const Case& c : cases) {
        const double tMs = -10 / std::log(1 - c.k);
        const double target = std::fmin(50, 80 / c.gain);
        const double seconds = 2 + (c.deadMs + (c.stages + 5) * tMs) / 1000;
        const std::string args = "--identify step --fit-stages auto --stages " + std::to_string(c.stages) +
                                 " --plant-k " + std::to_string(c.k) + " --plant-gain " + std::to_string(c.gain) +
                                 " --dead-time " + std::to_string(c.deadMs) + " --step 1=" + std::to_string(target) +
                                 " --seconds " + std::to_string(seconds);
        SCOPED_TRACE(args);
        const RunResult r = RunSim(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "method,gain,t_ms,l_ms,rmse,stages");
        const std::vector<std::string> f = Split(lines[1]);
        ASSERT_EQ(f.size(), 6u);
        EXPECT_NEAR(Field(f, 1), c.gain, 0.01 * c.gain);
        EXPECT_NEAR(Field(f, 2), tMs, 0.01 * tMs);
        EXPECT_EQ(Field(f, 3), c.deadMs);
        EXPECT_EQ(f[5], std::to_string(c.stages));
    }
    const RunResult two = RunSim("--identify step --fit-stages 2 --step 1=50 --seconds 10");
    ASSERT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(Split(Lines(two.out)[1]).back(), "2");
    const RunResult alone = RunSim("--fit-stages auto");
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_EQ(alone.err, "corvelan-sim: --fit-stages 'auto': dada sin --identify step\n");
}

TEST(SimIdentify, TooShortAndStillRecordsFailWithOneLine) {
    struct Case {
        const char* args;
        const char* line;
    };
    const Case cases[] = {
        // 1 s after the step, where T alone is 995 ms.
        {"--identify step --step 1=50 --seconds 2",
         "corvelan-sim: --identify step: el registro es demasiado corto: tras el escalón hacen falta el tiempo "
         "muerto y 3 constantes de tiempo (2990 ms tras el escalón; alargue --seconds)\n"},
        // The dead time outlasts the run: pv has not moved yet.
        {"--identify step --step 1=50 --seconds 3 --dead-time 5000",
         "corvelan-sim: --identify step: la medida aún no se movió cuando acaba el registro: el tiempo muerto puede "
         "llegar a 5000 ms, y tras el escalón hacen falta el tiempo muerto y 3 constantes de tiempo (el registro "
         "sigue 1990 ms tras el escalón; alargue --seconds)\n"},
        // One tick after the step: nothing could have moved yet.
        {"--identify step --step 9.99=50 --seconds 10",
         "corvelan-sim: --identify step: la medida aún no se movió cuando acaba el registro: el tiempo muerto puede "
         "llegar a 5000 ms, y tras el escalón hacen falta el tiempo muerto y 3 constantes de tiempo (el registro "
         "sigue 0 ms tras el escalón; alargue --seconds)\n"},
        // Past the longest dead time, a plant that barely answers.
        {"--identify step --step 1=50 --seconds 8 --plant-gain 0.1 --plant-k 0.001 --stages 4",
         "corvelan-sim: --identify step: la medida no se movió: menos del 1 % del escalón de la salida en 6990 ms "
         "tras el escalón\n"},
        // Four slow stages: the first-order fit of the early response alone
        // would ask for hours.
        {"--identify step --step 1=50 --seconds 50 --plant-k 0.001 --stages 4 --dead-time 5000",
         "corvelan-sim: --identify step: el registro es demasiado corto: tras el escalón hacen falta el tiempo "
         "muerto y 3 constantes de tiempo (169620 ms tras el escalón; alargue --seconds)\n"},
        {"--identify step --step 1=0 --seconds 3",
         "corvelan-sim: --identify step: la salida termina donde empezó: no hay escalón que identificar\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunSim(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line);
    }
}

// The record the message asks for is enough.
TEST(SimIdentify, TheRecordAskedForIsEnough) {
    const RunResult r = RunSim("--identify step --step 1=50 --seconds 170.63 --plant-k 0.001 --stages 4 --dead-time 5000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The relay's model: with a gain, its g, T and L are the plant's.
TEST(SimIdentify, RelayReportsItsModel) {
    const RunResult r = RunSim("--identify relay --plant-gain 2.5 --step 0=20 --plant-k 0.065 --dead-time 2000");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "method,gain,t_ms,l_ms,rmse");
    const std::vector<std::string> f = Split(lines[1]);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], "relay");
    EXPECT_NEAR(Field(f, 1), 2.5, 1e-6);
    EXPECT_NEAR(Field(f, 2), -10 / std::log(1 - 0.065), 0.01);
    EXPECT_NEAR(Field(f, 3), 2000, 0.01);
    EXPECT_EQ(f[4], "");

    // A gain of 0.5 cannot lift the level to the band at 50 % with any output:
    // refused at once, with the reason.
    const RunResult refused = RunSim("--identify relay --plant-gain 0.5");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "corvelan-sim: --identify relay: El relé no puede hacer oscilar el proceso alrededor de un Set Point de "
              "50.0 %: con esta salida (100 %) el nivel no llega a 50.5 %. Baje el Set Point.\n");
    // A gain of 2 can, once the relay has moved its centre: the level never
    // comes down to the band around the output of 50 - 20 %.
    const RunResult moved = RunSim("--identify relay --plant-gain 2");
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
}

// The rows are the analysis unit's own, in its order and at full precision;
// a rule with no row says why on stderr, and the table is still whole.
// On absurd inputs no row is printed as a type the rounding undid: a PI
// with TI 0 ms, a controller with Kp 0. The refusals say why; exit 0.
TEST(SimRules, RowsTheRoundingUndoesAreRefused) {
    const RunResult r = RunSim("--rules --model 1,1000,0.001");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "rule,type,kp,ti_ms,td_ms\nzn_step,P,1e+06,,\ncohen_coon,P,1000000.3333333334,,\n"
                     "lambda,PI,0.9999990000010001,1000,\n");
    EXPECT_NE(r.err.find("simc: no aplicable en PI: TI = 0.008 ms se redondea a 0 ms, que quita la acción integral: "
                         "no sería un PI\n"),
              std::string::npos)
        << r.err;
    const RunResult zero = RunSim("--rules --ku 0.000001 --pu 1000");
    ASSERT_EQ(zero.exitCode, 0) << zero.err;
    EXPECT_EQ(zero.out, "rule,type,kp,ti_ms,td_ms\n");
    EXPECT_NE(zero.err.find("zn_ultimate: no aplicable en P: Kp = 5e-07 se escribe 0 en su casilla de cinco decimales"),
              std::string::npos)
        << zero.err;
}

// Each row worked independently from the published formulas in exact
// rational arithmetic (Kp to 1e-14 of itself; TI and TD rounded to whole ms,
// ties to even), and each refusal as the rule's reason reads.
TEST(SimRules, PrintsTheTableAndTheRefusals) {
    struct Row {
        const char* rule;
        const char* type;
        double kp;
        int tiMs, tdMs;  // -1: the type has no such term (an empty field)
    };
    struct Case {
        const char* args;
        std::vector<Row> rows;
        const char* refusals;
    };
    const Case cases[] = {
        {"--rules --model 1.5,1000,200 --ku 3.25 --pu 900",
         {
             {"zn_step", "P", 3.3333333333333335, -1, -1},
             {"zn_step", "PI", 3.0, 667, -1},
             {"zn_step", "PID", 4.0, 400, 100},
             {"cohen_coon", "P", 3.5555555555555554, -1, -1},
             {"cohen_coon", "PI", 3.0555555555555554, 471, -1},
             {"cohen_coon", "PID", 4.611111111111111, 455, 70},
             {"simc", "PI", 1.6666666666666667, 1000, -1},
             {"amigo", "PI", 0.8037037037037037, 777, -1},
             {"amigo", "PID", 1.6333333333333333, 587, 94},
             {"lambda", "PI", 0.5555555555555556, 1000, -1},
             {"zn_ultimate", "P", 1.625, -1, -1},
             {"zn_ultimate", "PI", 1.4625, 747, -1},
             {"zn_ultimate", "PID", 1.911, 450, 112},
             {"tyreus_luyben", "PI", 1.015625, 1980, -1},
             {"tyreus_luyben", "PID", 1.4772727272727273, 1980, 143},
         },
         ""},
        {"--rules --model 0.8,2500,300 --tau-c 150 --lambda 900",
         {
             {"zn_step", "P", 10.416666666666666, -1, -1},
             {"zn_step", "PI", 9.375, 1000, -1},
             {"zn_step", "PID", 12.5, 600, 150},
             {"cohen_coon", "P", 10.833333333333334, -1, -1},
             {"cohen_coon", "PI", 9.479166666666666, 799, -1},
             {"cohen_coon", "PID", 14.20138888888889, 703, 107},
             {"simc", "PI", 6.944444444444445, 1800, -1},
             {"amigo", "PI", 2.8368409863945576, 1640, -1},
             {"amigo", "PID", 4.9375, 1156, 145},
             {"lambda", "PI", 2.6041666666666665, 2500, -1},
         },
         "zn_ultimate: no aplicable: faltan Ku y Pu\ntyreus_luyben: no aplicable: faltan Ku y Pu\n"},
        {"--rules --model 2,1000,0",
         {
             {"lambda", "PI", 0.5, 1000, -1},
         },
         "zn_step: no aplicable: sin tiempo muerto\ncohen_coon: no aplicable: sin tiempo muerto\nsimc: no aplicable: sin tiempo muerto y con τc = 0\namigo: no aplicable: sin tiempo muerto\nzn_ultimate: no aplicable: faltan Ku y Pu\ntyreus_luyben: no aplicable: faltan Ku y Pu\n"},
        {"--rules --ku 3.25 --pu 900",
         {
             {"zn_ultimate", "P", 1.625, -1, -1},
             {"zn_ultimate", "PI", 1.4625, 747, -1},
             {"zn_ultimate", "PID", 1.911, 450, 112},
             {"tyreus_luyben", "PI", 1.015625, 1980, -1},
             {"tyreus_luyben", "PID", 1.4772727272727273, 1980, 143},
         },
         "zn_step: no aplicable: falta el modelo (g, T, L)\ncohen_coon: no aplicable: falta el modelo (g, T, L)\nsimc: no aplicable: falta el modelo (g, T, L)\namigo: no aplicable: falta el modelo (g, T, L)\nlambda: no aplicable: falta el modelo (g, T, L)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunSim(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), c.rows.size() + 1) << r.out;
        EXPECT_EQ(lines[0], "rule,type,kp,ti_ms,td_ms");
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const Row& want = c.rows[i];
            const std::vector<std::string> f = Split(lines[i + 1]);
            ASSERT_EQ(f.size(), 5u) << lines[i + 1];
            EXPECT_EQ(f[0], want.rule);
            EXPECT_EQ(f[1], want.type) << want.rule;
            EXPECT_NEAR(Field(f, 2), want.kp, 1e-14 * want.kp) << want.rule << " " << want.type;
            EXPECT_EQ(f[3], want.tiMs < 0 ? "" : std::to_string(want.tiMs)) << want.rule << " " << want.type;
            EXPECT_EQ(f[4], want.tdMs < 0 ? "" : std::to_string(want.tdMs)) << want.rule << " " << want.type;
        }
        EXPECT_EQ(r.err, c.refusals);
    }
}

// With P-only tuning the margins give the plant's ultimate point:
// Ku = Kp x GM and Pu = 2 pi / w180, equal to the loops' own (found by the
// relay tests' bisection on P-only runs).
TEST(SimMargins, POnlyGivesTheRelayTestsUltimatePoint) {
    // The relay tests' loops, and the default plant on 200 ms of dead time.
    std::vector<corvelan::test::LoopUltimatePoint> plants(std::begin(corvelan::test::kLoopUltimatePoints),
                                                          std::end(corvelan::test::kLoopUltimatePoints));
    plants.push_back({0.01, 200, 8.27018, 761.3});
    for (const corvelan::test::LoopUltimatePoint& p : plants) {
        const std::string args = "--margins --kp 0.5 --ki 0 --kd 0 --plant-k " + std::to_string(p.k) +
                                 " --dead-time " + std::to_string(p.deadTimeMs);
        SCOPED_TRACE(args);
        const RunResult r = RunSim(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "gm,pm_deg,ms,wc_rad_s,w180_rad_s,stable");
        const std::vector<std::string> f = Split(lines[1]);
        ASSERT_EQ(f.size(), 6u);
        EXPECT_NEAR(0.5 * Field(f, 0), p.ku, 0.005 * p.ku);
        EXPECT_NEAR(2 * std::numbers::pi / Field(f, 4) * 1000, p.puMs, 0.005 * p.puMs);
        EXPECT_EQ(f[1], "") << "|L| never reaches 1 at Kp 0.5";
        EXPECT_EQ(f[3], "");
        EXPECT_EQ(f[5], p.ku > 0.5 ? "1" : "0");
    }
    // Past Ku the loop is unstable: the gain margin below 1 and the phase
    // margin negative; a PI with the filter on gives all five fields.
    const RunResult unstable = RunSim("--margins --kp 10 --ki 0 --kd 0 --dead-time 200");
    ASSERT_EQ(unstable.exitCode, 0) << unstable.err;
    const std::vector<std::string> u = Split(Lines(unstable.out).at(1));
    EXPECT_LT(Field(u, 0), 1);
    EXPECT_LT(Field(u, 1), 0);
    EXPECT_EQ(u.at(5), "0");
    const RunResult pid = RunSim("--margins --kp 2 --ti 1000 --td 100 --d-filter 20 --plant-gain 1.5 --stages 2");
    ASSERT_EQ(pid.exitCode, 0) << pid.err;
    for (const std::string& field : Split(Lines(pid.out).at(1))) EXPECT_NE(field, "") << pid.out;
    EXPECT_EQ(Split(Lines(pid.out).at(1)).at(5), "1");
}

// A negative Kp never crosses -180 degrees the way a working loop does: its
// margins read as a safe loop's, and the column says it is not one.
TEST(SimMargins, StableColumnSeesThroughANegativeGain) {
    const RunResult r = RunSim("--margins --kp -2 --ti 400 --td 0");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> f = Split(Lines(r.out).at(1));
    ASSERT_EQ(f.size(), 6u);
    EXPECT_GT(Field(f, 1), 90) << "the phase margin reads as safe";
    EXPECT_LT(Field(f, 2), 1.1) << "and so does Ms";
    EXPECT_EQ(f[5], "0");
    EXPECT_EQ(Split(Lines(RunSim("--margins --kp 1000 --ti 400 --td 100").out).at(1)).at(5), "0");
    EXPECT_EQ(Split(Lines(RunSim("--margins").out).at(1)).at(5), "1") << "the start tuning";
}

// The longest record the step test takes still fits, on the slowest plant.
TEST(SimAnalysisOptions, TheLongestStepTestRuns) {
    const RunResult r =
        RunSim("--identify step --step 1=50 --seconds 3600 --plant-k 0.001 --stages 4 --dead-time 5000");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Split(Lines(r.out).at(1)).at(3), "5000");
}

TEST(SimAnalysisOptions, RefusesWhatTheyCannotUse) {
    struct Case {
        const char* args;
        const char* line;
    };
    const Case cases[] = {
        {"--identify ramp", "corvelan-sim: --identify 'ramp': debe ser step o relay\n"},
        {"--identify step", "corvelan-sim: --identify step: necesita un --step después del tiempo 0 (p. ej. --step 1=50)\n"},
        {"--identify step --step 0=50",
         "corvelan-sim: --step '0=50': no con --identify step en el tiempo 0 (el registro empieza en reposo, "
         "antes del escalón: dé el escalón más tarde)\n"},
        // The record keeps every tick: its length is bounded, not its memory left to grow.
        {"--identify step --step 1=50 --seconds 3600.01",
         "corvelan-sim: --seconds: con --identify step, a lo sumo 3600 s (el ensayo guarda cada ciclo "
         "para el ajuste)\n"},
        {"--identify step --step 1=50 --seconds 1000000",
         "corvelan-sim: --seconds: con --identify step, a lo sumo 3600 s (el ensayo guarda cada ciclo "
         "para el ajuste)\n"},
        {"--identify step --step 1=50 --load 2=5",
         "corvelan-sim: --load '2=5': no con --identify step (el modelo no tiene carga)\n"},
        {"--identify relay --metrics", "corvelan-sim: --identify: no se puede combinar con --metrics\n"},
        {"--identify relay --manual",
         "corvelan-sim: --manual: no con --identify relay (el relé toma el lugar del controlador en cualquier "
         "modo; la ventana solo lo arranca en automático)\n"},
        {"--rules --margins", "corvelan-sim: --rules: no se puede combinar con --margins\n"},
        {"--rules", "corvelan-sim: --rules: necesita --model G,T_MS,L_MS o --ku con --pu\n"},
        {"--rules --ku 3", "corvelan-sim: --ku: dada sin --pu (Ku y Pu van juntos)\n"},
        {"--rules --model 1,1000", "corvelan-sim: --model '1,1000': se esperaba G,T_MS,L_MS (tres números)\n"},
        {"--rules --model 0,1000,10", "corvelan-sim: --model '0,1000,10': la ganancia G debe ser mayor que 0\n"},
        {"--rules --model 1,1000,10 --kp 3",
         "corvelan-sim: --kp: no con --rules (las reglas solo necesitan --model, --ku y --pu, --tau-c y "
         "--lambda; no se corre nada)\n"},
        {"--model 1,1000,10", "corvelan-sim: --model: dada sin --rules\n"},
        {"--margins --step 1=50",
         "corvelan-sim: --step: no con --margins (no se corre nada: los márgenes son los de la sintonía en la "
         "planta)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRefused(RunSim(c.args), c.line);
    }
}

}  // namespace
}  // namespace corvelan::sim::test
