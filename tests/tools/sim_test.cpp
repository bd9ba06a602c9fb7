#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/formats.h"

#include "sim_options.h"
#include "sim_run.h"
#include "simulator.h"

namespace corvelan::sim {
namespace {

using test::ExpectRefused;
using test::Lines;
using test::ReadFile;
using test::RunResult;
using test::RunSim;
using test::Split;

TEST(SimOptions, ParsesEveryOption) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--seconds", "2.5", "--kp", "3", "--ti", "0400", "--td", "0", "--ki", "1.5",
                                 "--kd", "0.25", "--plant-k", "0.065", "--noise", "10", "--seed",
                                 "18446744073709551615", "--no-limit", "--manual", "--step", "1=20",
                                 "--step", "0.5=100", "--mode", "2=auto", "--every", "7", "--realtime",
                                 "--dead-time", "5000"},
                                o, error))
        << error;
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.kp, 3);
    EXPECT_EQ(o.tiMs, 400u);
    EXPECT_EQ(o.tdMs, 0u);
    EXPECT_EQ(*o.ki, 1.5);
    EXPECT_EQ(*o.kd, 0.25);
    EXPECT_EQ(o.plantK, 0.065);
    EXPECT_EQ(o.noise, 10);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_TRUE(o.noLimit && o.manual && o.realtime);
    ASSERT_EQ(o.events.size(), 3u);
    EXPECT_EQ(o.events[1].value, 100);
    EXPECT_EQ(o.events[2].kind, SimEvent::Kind::Mode);
    EXPECT_TRUE(o.events[2].autoMode);
    EXPECT_EQ(o.every, 7u);
    EXPECT_EQ(o.deadTimeMs, 5000u);
    EXPECT_FALSE(o.relay);

    ASSERT_TRUE(ParseSimOptions({"--relay-h", "0", "--relay", "--relay-d", "100"}, o, error)) << error;
    EXPECT_TRUE(o.relay);
    EXPECT_EQ(o.relayD, 100);
    EXPECT_EQ(o.relayH, 0);
    EXPECT_EQ(o.deadTimeMs, 0u);
}

TEST(SimOptions, ParsesTheControllersForm) {
    struct Case {
        std::vector<std::string> args;
        DerivativeOn dOn;
        std::uint32_t filterMs;
        double spWeight;
        AntiWindup windup;
        std::uint32_t trackingMs;
        bool bumpless;
    };
    const Case cases[] = {
        // Nothing given: the plain law.
        {{}, DerivativeOn::Error, 0, 1, AntiWindup::None, 0, false},
        {{"--d-on", "pv", "--d-filter", "100000", "--sp-weight", "0", "--antiwindup", "backcalc", "--tracking",
          "100000", "--bumpless"},
         DerivativeOn::Measurement, 100000, 0, AntiWindup::BackCalculation, 100000, true},
        {{"--d-on", "error", "--d-filter", "0", "--sp-weight", "1", "--antiwindup", "none"},
         DerivativeOn::Error, 0, 1, AntiWindup::None, 0, false},
        {{"--sp-weight", "0.25", "--antiwindup", "conditional"},
         DerivativeOn::Error, 0, 0.25, AntiWindup::Conditional, 0, false},
        // 0 asks for Tt = Kp / Ki; the option comes before the form it needs.
        {{"--tracking", "0", "--antiwindup", "backcalc"}, DerivativeOn::Error, 0, 1, AntiWindup::BackCalculation, 0,
         false},
        // The relay run keeps the form for the PID around the experiment.
        {{"--relay", "--d-on", "pv", "--bumpless"}, DerivativeOn::Measurement, 0, 1, AntiWindup::None, 0, true},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::string error;
        ASSERT_TRUE(ParseSimOptions(c.args, o, error)) << error;
        EXPECT_EQ(o.controller.DOn, c.dOn);
        EXPECT_EQ(o.controller.FilterMs, c.filterMs);
        EXPECT_EQ(o.controller.SpWeight, c.spWeight);
        EXPECT_EQ(o.controller.Windup, c.windup);
        EXPECT_EQ(o.controller.TrackingMs, c.trackingMs);
        EXPECT_EQ(o.controller.Bumpless, c.bumpless);
    }
}

TEST(SimOptions, RejectsBadInputNamingOptionAndValue) {
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--kp"}, "--kp"},
        {{"--kp", "1,5"}, "1,5"},
        {{"--kp", "nan"}, "nan"},
        {{"--kp", "inf"}, "inf"},
        {{"--kp", "1e999"}, "1e999"},
        {{"--seconds", "0"}, "--seconds"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--ti", "-5"}, "-5"},
        {{"--ti", "99999999999"}, "99999999999"},
        {{"--td", "1.5"}, "1.5"},
        {{"--plant-k", "0.066"}, "0.066"},
        {{"--plant-k", "0"}, "--plant-k"},
        {{"--plant-k", "0.0005"}, "0.001 a 0.065"},
        {{"--noise", "10.5"}, "10.5"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--step", "5"}, "--step"},
        {{"--step", "1=101"}, "1=101"},
        {{"--step", "x=1"}, "x=1"},
        {{"--step", "-1=5"}, "-1=5"},
        {{"--mode", "1=semi"}, "1=semi"},
        {{"--every", "0"}, "--every"},
        {{"--ki", "1"}, "--kd"},
        {{"--kd", "1"}, "--ki"},
        {{"--dead-time", "5001"}, "5001"},
        {{"--dead-time", "-1"}, "-1"},
        {{"--dead-time", "1.5"}, "1.5"},
        {{"--dead-time"}, "--dead-time"},
        {{"--relay", "--relay-d", "0"}, "--relay-d"},
        {{"--relay", "--relay-d", "100.5"}, "100.5"},
        {{"--relay", "--relay-h", "-0.5"}, "-0.5"},
        {{"--relay", "--relay-h", "100"}, "--relay-h"},
        {{"--relay", "--relay-h", "x"}, "x"},
        {{"--relay-d", "5"}, "sin --relay"},
        {{"--relay", "--realtime"}, "--realtime"},
        {{"--d-on", "measurement"}, "measurement"},
        {{"--d-on"}, "--d-on"},
        {{"--d-filter", "100001"}, "0 a 100000 ms"},
        {{"--d-filter", "-1"}, "-1"},
        {{"--d-filter", "2.5"}, "2.5"},
        {{"--sp-weight", "1.01"}, "0 a 1"},
        {{"--sp-weight", "-0.5"}, "-0.5"},
        {{"--sp-weight", "0,5"}, "0,5"},
        {{"--antiwindup", "clamp"}, "clamp"},
        {{"--tracking", "100001", "--antiwindup", "backcalc"}, "0 a 100000 ms"},
        {{"--tracking", "100"}, "solo con --antiwindup backcalc"},
        {{"--bumpless", "--bumpless"}, "dada dos veces"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

// The whole line of the first fault: the parser library must neither take
// an argument apart nor report in its own order or words.
TEST(SimOptions, ReportsTheFirstFaultWordForWord) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        // An option is a whole argument; "=" and single-dash bundles are not read.
        {{"--kp=3"}, "corvelan-sim: opción '--kp=3': opción desconocida"},
        {{"--no-limit=1"}, "corvelan-sim: opción '--no-limit=1': opción desconocida"},
        {{"-abc"}, "corvelan-sim: opción '-abc': opción desconocida"},
        {{"--", "--kp", "3"}, "corvelan-sim: opción '--': opción desconocida"},
        // Left to right: the first bad argument wins.
        {{"--bogus", "--kp", "abc"}, "corvelan-sim: opción '--bogus': opción desconocida"},
        {{"--kp", "abc", "--bogus"}, "corvelan-sim: --kp 'abc': no es un número"},
        {{"--seconds", "5", "--seconds", "x"},
         "corvelan-sim: opción '--seconds': dada dos veces (solo se pueden repetir --step, --mode y --load)"},
        {{"--seconds", "5", "--seconds"},
         "corvelan-sim: opción '--seconds': dada dos veces (solo se pueden repetir --step, --mode y --load)"},
        {{"--step", "1=20", "--realtime", "--realtime"},
         "corvelan-sim: opción '--realtime': dada dos veces (solo se pueden repetir --step, --mode y --load)"},
        {{"--every"}, "corvelan-sim: --every '': falta el valor"},
        // A value is the next argument, whatever it looks like.
        {{"--kp", "--seconds"}, "corvelan-sim: --kp '--seconds': no es un número"},
        {{"--ti", "--td"}, "corvelan-sim: --ti '--td': no es un número entero"},
        // The rules over several options, in their fixed order.
        {{"--metrics", "--realtime", "--ki", "1"},
         "corvelan-sim: --ki '1': dada sin --kd (las ganancias explícitas van juntas)"},
        {{"--metrics", "--realtime", "--step", "20=1"},
         "corvelan-sim: opción '--metrics': no con --realtime (las cifras no dependen del reloj: corra sin "
         "--realtime)"},
        {{"--relay-d", "5", "--relay-h", "2"}, "corvelan-sim: --relay-h '2': dada sin --relay"},
        {{"--relay", "--metrics"}, "corvelan-sim: --relay '': no se puede combinar con --metrics"},
        // The relay drives the plant in either mode: a mode order would be ignored.
        {{"--relay", "--manual"},
         "corvelan-sim: --manual: no con --relay (el relé toma el lugar del controlador en cualquier modo; la "
         "ventana solo lo arranca en automático)"},
        {{"--relay", "--step", "0=60", "--mode", "0=manual"},
         "corvelan-sim: --mode '0=manual': no con --relay (el relé toma el lugar del controlador en cualquier "
         "modo; la ventana solo lo arranca en automático)"},
        // Its set point is the first tick's, and not one that comes later.
        {{"--relay", "--step", "5=80"},
         "corvelan-sim: --step '5=80': no con --relay después del tiempo 0 (el ensayo oscila alrededor del set "
         "point de su primer ciclo: dé el escalón en el tiempo 0)"},
        {{"--relay", "--step", "0=50", "--step", "20=80"},
         "corvelan-sim: --step '20=80': no con --relay después del tiempo 0 (el ensayo oscila alrededor del set "
         "point de su primer ciclo: dé el escalón en el tiempo 0)"},
        // A set point the swing cannot cycle around, refused before the run.
        {{"--relay", "--step", "0=0"},
         "corvelan-sim: --relay: El relé no puede hacer oscilar el proceso alrededor de un Set Point de 0.0 %: para "
         "conmutar, el proceso tendría que bajar de -0.5 %, y la salida no baja de 0 %. Suba el Set Point por encima "
         "de 0.5 %."},
        {{"--relay", "--step", "0=30", "--step", "0=100", "--relay-h", "2"},
         "corvelan-sim: --relay: El relé no puede hacer oscilar el proceso alrededor de un Set Point de 100.0 %: "
         "para conmutar, el proceso tendría que subir de 102.0 %, y la salida no sube de 100 %. Baje el Set Point "
         "por debajo de 98.0 %."},
        {{"--relay", "--relay-h", "40"},
         "corvelan-sim: --relay: El salto d (20.0 %) no supera la histéresis h (40.0 %): la salida del relé nunca "
         "sacaría el proceso de la banda ±h. Aumente d o reduzca h."},
        {{"--exercise", "x.toml", "--every", "2", "--seconds", "3"},
         "corvelan-sim: --every: no con --exercise (un ejercicio se comprueba en la corrida determinista, ciclo "
         "a ciclo)"},
        {{"--exercise", "x.toml", "--kp", "3", "--ki", "1"},
         "corvelan-sim: --ki '1': dada sin --kd (las ganancias explícitas van juntas)"},
        // The controller's form: words are exact, numbers use '.'.
        {{"--d-on", "PV"}, "corvelan-sim: --d-on 'PV': debe ser error o pv"},
        {{"--antiwindup", "back-calculation"},
         "corvelan-sim: --antiwindup 'back-calculation': debe ser none, conditional o backcalc"},
        {{"--sp-weight", "2"}, "corvelan-sim: --sp-weight '2': fuera de rango (0 a 1)"},
        {{"--d-filter", "100001"}, "corvelan-sim: --d-filter '100001': fuera de rango (0 a 100000 ms)"},
        // A whole number past 32 bits is out of the option's range, not "no integer".
        {{"--d-filter", "2147483648"}, "corvelan-sim: --d-filter '2147483648': fuera de rango (0 a 100000 ms)"},
        {{"--ti", "2147483648"}, "corvelan-sim: --ti '2147483648': fuera de rango (0 a 2147483647 ms)"},
        {{"--stages", "-99999999999"}, "corvelan-sim: --stages '-99999999999': fuera de rango (1 a 4)"},
        {{"--every", "99999999999"}, "corvelan-sim: --every '99999999999': fuera de rango (1 a 2147483647)"},
        {{"--ti", "1e3"}, "corvelan-sim: --ti '1e3': no es un número entero"},
        {{"--fit-stages", "5", "--identify", "step"}, "corvelan-sim: --fit-stages '5': debe ser auto o de 1 a 4"},
        {{"--tracking", "250", "--antiwindup", "conditional"},
         "corvelan-sim: --tracking '250': solo con --antiwindup backcalc (ninguna otra forma usa un tiempo de "
         "seguimiento)"},
        {{"--exercise", "x.toml", "--stages", "2"},
         "corvelan-sim: --stages: no con --exercise (el ejercicio fija la planta, la duración de la corrida, sus "
         "escalones y sus modos)"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(c.args, o, error)) << c.line;
        EXPECT_EQ(error, c.line);
    }

    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--exercise", "--kp", "--kp", "-5", "--ti", "400", "--td", "0"}, o, error))
        << error;
    EXPECT_EQ(*o.exercise, "--kp");
    EXPECT_EQ(o.kp, -5);
}

// The usage text is written by hand; every option the parser knows is in it.
TEST(SimOptions, UsageNamesEveryOption) {
    const std::string usage = SimUsage();
    const std::vector<std::string> names = SimOptionNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        // As a whole word: "--relay" also begins "--relay-d".
        bool found = false;
        for (std::size_t at = usage.find(name); at != std::string::npos && !found; at = usage.find(name, at + 1)) {
            const char next = at + name.size() < usage.size() ? usage[at + name.size()] : ' ';
            found = next != '-' && !std::isalpha(static_cast<unsigned char>(next));
        }
        EXPECT_TRUE(found) << name;
    }
}

TEST(SimBinary, BadInputExitsTwoWithOneLineOnStderrAndNothingOnStdout) {
    struct Case {
        const char* args;
        const char* mention;
    };
    const Case cases[] = {
        {"--kp abc", "abc"},
        {"--step 3", "T=V"},
        {"--ki 2", "--kd"},
        {"--frobnicate", "--frobnicate"},
        {"--seconds 0.001", "no hay ningún ciclo"},
        {"--seconds 0.005", "no hay ningún ciclo"},  // half a tick rounds to none
        {"--seconds 5 --seconds 6", "dada dos veces"},
        {"--manual --seed 3 --manual", "dada dos veces"},
        {"--every 2 --every 2", "dada dos veces"},
        {"--seconds 2 --step 20=50", "después del último ciclo de la corrida"},
        {"--seconds 2 --step 2=50", "después del último ciclo de la corrida"},  // would come before tick 201 of 200
        {"--seconds 2 --step 1.999=50", "después del último ciclo de la corrida"},
        {"--mode 10=manual", "después del último ciclo de la corrida"},  // the default run lasts 10 s
        {"--manual --mode 0=auto", "segunda orden de modo para el ciclo 1"},
        {"--manual --mode 0.004=manual", "segunda orden de modo para el ciclo 1"},
        {"--mode 1=manual --mode 1.002=auto", "segunda orden de modo para el ciclo 101"},
        {"--metrics --realtime", "--realtime"},
        {"--dead-time 6000", "--dead-time"},
        {"--relay-h 1", "sin --relay"},
        {"--relay --metrics", "--metrics"},
        {"--relay --manual", "--manual: no con --relay"},
        {"--relay --mode 0=manual", "--mode '0=manual': no con --relay"},
        {"--relay --step 5=80", "--step '5=80': no con --relay después del tiempo 0"},
        {"--relay --step 0=100", "--relay: El relé no puede hacer oscilar el proceso alrededor de un Set Point de 100.0 %"},
        {"--relay --plant-gain 0.1 --step 0=5 --relay-d 3",
         "--relay: El relé no puede hacer oscilar el proceso: con la ganancia del proceso (0.1)"},
        {"--plant-k 0.0009", "0.001 a 0.065"},
        {"--plant-k 0.0651", "0.001 a 0.065"},
        // Gains the loop must not get: the window's check.
        {"--kp 1e306 --ti 1", "--kp '1e306': la Ki derivada"},
        {"--kp 1e308 --ti 400", "--kp '1e308': la Ki derivada"},
        {"--kp 1e308 --ti 0 --td 2000", "--kp '1e308': la Kd derivada"},
        {"--kp 1.7976931348623157e308 --ti 0 --td 0", "--kp '1.7976931348623157e308': Kp"},
        // Finite, but past the largest gain: a product of the loop would overflow.
        {"--kp 1.7976931348623e308 --ti 0 --td 0", "--kp '1.7976931348623e308': Kp: pasa de 1000000000"},
        {"--kp 1e300 --ti 1 --td 1000", "--kp '1e300': Kp: pasa de 1000000000"},
        {"--kp 1000000001 --ti 0 --td 0", "--kp '1000000001': Kp: pasa de 1000000000"},
        {"--kp 500 --ti 0 --td 2147483647", "--kp '500': la Kd derivada = Kp x TD / 1000 con --td 2147483647 "
                                            "(1073741823.5): pasa de 1000000000"},
        {"--kp 2 --ki -1000000001 --kd 0", "--ki '-1000000001': Ki: pasa de 1000000000"},
        {"--kp 2 --ki 1.7976931348623157e308 --kd 0", "--ki"},
        {"--kp 2 --ki 0 --kd -1.7976931348623157e308", "--kd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRefused(RunSim(c.args), "corvelan-sim: ", c.mention);
    }
}

TEST(SimBinary, EdgesThatStillRun) {
    struct Case {
        const char* args;
        std::size_t rows;
    };
    const Case cases[] = {
        {"--seconds 0.006", 1},
        {"--seconds 2 --step 1.99=50 --mode 1.99=manual --every 100", 2},  // the last tick sees both
        {"--manual --mode 0.006=auto --every 10", 100},  // --manual for tick 1, auto from tick 2
        {"--mode 1=manual --mode 1.01=auto --plant-k 0.001 --every 10", 100},
        {"--plant-k 0.065 --step 1=20 --step 1=30 --every 10", 100},  // steps may share a tick
        // The largest gains the loop takes, given and derived.
        {"--kp 1e9 --ti 0 --td 0 --every 10", 100},
        {"--kp -1e9 --ki 1e9 --kd -1e9 --every 10", 100},
        {"--kp 465 --ti 1 --td 2147483647 --every 10", 100},  // Kd 9.99e8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunSim(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.rows + 1);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST(SimBinary, HelpWinsOverEverythingElse) {
    for (const char* args : {"--help", "-h", "--seconds 5 --help", "--bogus --help", "--seconds 0 -h --every 0"}) {
        SCOPED_TRACE(args);
        const RunResult r = RunSim(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, SimUsage());
        EXPECT_TRUE(r.err.empty());
    }
}

// The realtime run streams the very rows of the deterministic one: the loop's
// arithmetic does not read the clock.
TEST(SimBinary, RealtimeRowsEqualTheDeterministicRows) {
    for (const std::string args :
         {"--seconds 0.6 --noise 3 --seed 5 --step 0.1=70 --every 2",
          "--seconds 0.6 --noise 3 --seed 5 --step 0.1=70 --every 2 --d-on pv --d-filter 30 --sp-weight 0.5 "
          "--antiwindup backcalc --tracking 50"}) {
        SCOPED_TRACE(args);
        const RunResult realtime = RunSim(args + " --realtime");
        const RunResult deterministic = RunSim(args);
        ASSERT_EQ(realtime.exitCode, 0) << realtime.err;
        EXPECT_EQ(realtime.out, deterministic.out);
        EXPECT_NE(realtime.err.find("lost_rows=0"), std::string::npos) << realtime.err;
    }
}

// Reference runs, generated once by the simulator and reviewed by hand. The
// first holds every tick of the default run's first second, so its worked
// ticks (below) and the first clamps of D and I are compared from tick 1;
// the others keep every N-th row of longer runs.
TEST(SimBinary, MatchesReferenceRuns) {
    struct Case {
        const char* args;
        const char* file;
    };
    const Case cases[] = {
        {"--seconds 1", "sim_first_second.csv"},
        {"--seconds 10 --every 50", "sim_default.csv"},
        {"--seconds 8 --step 2.5=20 --mode 4=manual --mode 6=auto --every 40", "sim_steps_modes.csv"},
        {"--seconds 3 --noise 10 --seed 42 --plant-k 0.02 --no-limit --kp 2 --ki 1.5 --kd 0.1 --every 30",
         "sim_noise_seed.csv"},
    };
    for (const Case& c : cases) {
        const std::string expected = ReadFile(std::string(CORVELAN_TEST_DATA) + "/" + c.file);
        // No dead time, and the controller's form at its defaults, are the
        // loop as it always was, bit for bit.
        for (const std::string& args :
             {std::string(c.args), std::string(c.args) + " --dead-time 0",
              std::string(c.args) + " --d-on error --d-filter 0 --sp-weight 1 --antiwindup none"}) {
            const RunResult r = RunSim(args);
            ASSERT_EQ(r.exitCode, 0) << args;
            EXPECT_EQ(r.out, expected) << args;
        }
    }
}

// The default run's first ticks worked by hand: Kp 8, Ki 8 / 0.4 s = 20,
// Kd 8 x 0.1 s = 0.8, DeltaT 0.01 s; the limiter closes a tenth of the gap to
// 50, the plant a hundredth of the gap to the last output.
//   tick 1: sp 5, pv 0, e 5; P 40; integral 0.05, I 1; D 0.8 x 500 = 400,
//           limited to 100; u 141, out 100; trend +1; e > 0 first: period 10.
//   tick 2: sp 5 + 4.5 = 9.5, pv 1, e 8.5; P 68; integral 0.135, I 2.7;
//           D 0.8 x 350 = 280 -> 100; out 100.
//   tick 3: sp 9.5 + 4.05 = 13.55, pv 1 + 0.99 = 1.99, e 11.56; P 92.48;
//           integral 0.2506, I 5.012; D 0.8 x 306 -> 100; out 100.
//   tick 4: sp 13.55 + 3.645 = 17.195, pv 1.99 + 0.9801 = 2.9701,
//           e 14.2249; P 113.7992; integral 0.392849, I 7.85698; D 0.8 x
//           266.49 -> 100; out 100.
TEST(SimBinary, ReferenceRunStartsWithTheWorkedTicks) {
    const std::vector<std::string> lines = Lines(ReadFile(std::string(CORVELAN_TEST_DATA) + "/sim_first_second.csv"));
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], "tick,t_ms,sp,pv,out,p,i,d,trend,period_ms");
    const double worked[][10] = {
        {1, 10, 5, 0, 100, 40, 1, 100, 1, 10},
        {2, 20, 9.5, 1, 100, 68, 2.7, 100, 0, 10},
        {3, 30, 13.55, 1.99, 100, 92.48, 5.012, 100, 0, 10},
        {4, 40, 17.195, 2.9701, 100, 113.7992, 7.85698, 100, 0, 10},
    };
    for (std::size_t row = 0; row < std::size(worked); ++row) {
        SCOPED_TRACE(lines[row + 1]);
        const std::vector<std::string> f = Split(lines[row + 1]);
        ASSERT_EQ(f.size(), 10u);
        for (std::size_t col = 0; col < 10; ++col) {
            EXPECT_NEAR(std::stod(f[col]), worked[row][col], 1e-12 * (1 + worked[row][col])) << "column " << col;
        }
    }
}

TEST(SimBinary, DeadTimeDelaysThePlantsInput) {
    // In manual mode the output is the set point; with --no-limit it steps at
    // once, and the plant's level starts to move a dead time later.
    const RunResult r = RunSim("--seconds 0.4 --manual --no-limit --dead-time 200");
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    int firstRise = 0;
    for (int tick = 1; std::getline(lines, line); ++tick) {
        const std::size_t pv = line.find(',', line.find(',', line.find(',') + 1) + 1) + 1;
        if (firstRise == 0 && line.compare(pv, 2, "0,") != 0) firstRise = tick;
    }
    // Output 50 from tick 1; handed to the plant at tick 21; seen in pv at tick 22.
    EXPECT_EQ(firstRise, 22);
}

// The tick rows of a run, indexed by tick (row 0 is the state before the
// first tick, all zero).
std::vector<SimRow> TickRows(const RunResult& r) {
    std::vector<SimRow> rows(1);
    const std::vector<std::string> lines = Lines(r.out);
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> f = Split(lines[k]);
        EXPECT_EQ(f.size(), 10u) << lines[k];
        if (f.size() != 10) break;
        rows.push_back(SimRow{std::stoull(f[0]), std::stod(f[2]), std::stod(f[3]), std::stod(f[4]), std::stod(f[5]),
                              std::stod(f[6]), std::stod(f[7]), std::stoi(f[8]), 0});
    }
    return rows;
}

// The derivative on the measurement does not see a set-point step: on the
// tick the set point jumps from 30 to 60, D is -(pv - previous pv) / dT,
// while on the error it kicks to its limit. Kd = 8 x 20 ms = 0.16 s.
TEST(SimBinary, DerivativeOnThePvHasNoKickAtAStep) {
    const std::string args = "--seconds 2.1 --no-limit --step 0=30 --step 2=60 --td 20";
    const std::vector<SimRow> onPv = TickRows(RunSim(args + " --d-on pv"));
    const std::vector<SimRow> onError = TickRows(RunSim(args));
    ASSERT_EQ(onPv.size(), 211u);
    ASSERT_EQ(onError.size(), 211u);
    ASSERT_EQ(onPv[201].sp, 60) << "the step's tick";
    ASSERT_EQ(onPv[200].sp, 30);
    for (std::size_t k = 1; k < onPv.size(); ++k) {
        SCOPED_TRACE(k);
        const double expected = 0.16 * (-(onPv[k].pv - onPv[k - 1].pv) / 0.01);
        EXPECT_NEAR(onPv[k].d, expected, 1e-12 * (1 + std::abs(expected)));
    }
    // pv 30.057793982190898 -> 30.055060937458492: a small push up, not a kick.
    EXPECT_NEAR(onPv[201].d, 0.0437287157, 1e-9);
    EXPECT_EQ(onError[201].d, 100) << "(e - previous e) / dT = 3000 / s, limited to Kd x D = 100";
    // From the next tick on the set point holds and both derivatives agree.
    EXPECT_NEAR(onPv[202].d, onError[202].d, 1e-12);
}

// With weight b the P term is Kp (b sp - pv) on every tick; with b = 0 a
// set-point step does not move it at all.
TEST(SimBinary, SetPointWeightScalesTheProportionalTerm) {
    for (const double b : {0.0, 0.5}) {
        SCOPED_TRACE(b);
        const std::vector<SimRow> rows =
            TickRows(RunSim("--seconds 1.5 --no-limit --step 0=30 --step 1=60 --sp-weight " + ShortestDouble(b)));
        ASSERT_EQ(rows.size(), 151u);
        for (std::size_t k = 1; k < rows.size(); ++k) {
            const double expected = 8 * (b * rows[k].sp - rows[k].pv);
            EXPECT_NEAR(rows[k].p, expected, 1e-12 * (1 + std::abs(expected))) << k;
        }
    }
}

// Tf 40 ms on a 10 ms tick: D moves a fifth of the way to the raw derivative
// (e - previous e) / dT each tick, D_k = D_k-1 + 0.2 (raw_k - D_k-1).
// Kd = 0.16 s keeps Kd x D inside its limit.
TEST(SimBinary, DerivativeFilterFollowsItsFirstOrderLag) {
    const std::vector<SimRow> rows = TickRows(RunSim("--seconds 1.2 --no-limit --step 1=30 --td 20 --d-filter 40"));
    ASSERT_EQ(rows.size(), 121u);
    ASSERT_EQ(rows[100].sp, 0);
    ASSERT_EQ(rows[101].sp, 30) << "the step's tick";
    double previousD = 0, previousE = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const double e = rows[k].sp - rows[k].pv;
        const double expected = previousD + 0.2 * ((e - previousE) / 0.01 - previousD);
        EXPECT_NEAR(rows[k].d / 0.16, expected, 1e-9 * (1 + std::abs(expected))) << k;
        previousD = rows[k].d / 0.16;
        previousE = e;
    }
    // The step's 3000 / s reaches D as 600 / s, then fades.
    EXPECT_NEAR(rows[101].d, 0.16 * 600, 1e-9);
    EXPECT_NEAR(rows[102].d, 0.16 * 0.8 * 600 + 0.16 * 0.2 * (-(rows[102].pv - rows[101].pv) / 0.01), 1e-9);
}

// Manual to automatic: the plain law restarts the integral from 0 and the
// output falls from the manual 50 % to 0; with --bumpless the integral is
// set so the total continues the manual output, moved only by this tick's
// integral step, Ki e dT (Ki = 20 / s).
TEST(SimBinary, BumplessSwitchToAutoContinuesTheManualOutput) {
    const std::string args = "--seconds 2.1 --step 0=50 --mode 1=manual --mode 2=auto --td 0";
    const std::vector<SimRow> plain = TickRows(RunSim(args));
    const std::vector<SimRow> bumpless = TickRows(RunSim(args + " --bumpless"));
    ASSERT_EQ(plain.size(), 211u);
    ASSERT_EQ(bumpless.size(), 211u);
    // Tick 200 is the last manual one: out is the set point.
    EXPECT_EQ(bumpless[200].out, bumpless[200].sp);
    const double e = bumpless[201].sp - bumpless[201].pv;  // about -1.42
    EXPECT_NEAR(bumpless[201].out, bumpless[200].out + 20 * e * 0.01, 1e-12);
    EXPECT_NEAR(bumpless[201].out, 49.716, 0.001);
    EXPECT_EQ(plain[201].out, 0);
}

// Windup: Kp 2, TI 600 ms on 300 ms of dead time, set point 0 -> 80; the
// output saturates for over a second. The overshoot with each form (the same
// figures are in the README).
TEST(SimBinary, AntiWindupCutsTheOvershootOfTheSaturatedStep) {
    struct Case {
        const char* form;
        double overshootPct;
    };
    const Case cases[] = {
        {"", 9.19},
        {"--antiwindup conditional", 0.66},
        {"--antiwindup backcalc --tracking 100", 0.69},
        {"--antiwindup backcalc", 7.47},  // Tt = Kp / Ki = TI: too slow to help much here
    };
    std::vector<double> overshoot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const RunResult r =
            RunSim(std::string("--metrics --seconds 10 --step 0=80 --kp 2 --ti 600 --td 0 --dead-time 300 ") + c.form);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<std::string> f = Split(lines[1]);
        ASSERT_EQ(f.size(), 15u);
        overshoot.push_back(std::stod(f[5]));
        EXPECT_NEAR(overshoot.back(), c.overshootPct, 0.005);
    }
    EXPECT_LE(overshoot[1], overshoot[0] / 2);
    EXPECT_LE(overshoot[2], overshoot[0] / 2);
}

TEST(SimBinary, RelayPrintsOneRowOfEstimates) {
    const RunResult r = RunSim("--relay --dead-time 200");
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string header, row, extra;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(header, "ku,pu_ms,ku_df,cycles,amplitude");
    EXPECT_FALSE(std::getline(lines, extra)) << "one row";
    double ku, pu, kuDf, a;
    int cycles;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf,%d,%lf", &ku, &pu, &kuDf, &cycles, &a), 5) << row;
    // The loop's ultimate point with 200 ms of dead time (see the relay tests).
    EXPECT_NEAR(ku, 8.27, 0.01);
    EXPECT_NEAR(pu, 761.3, 0.5);
    EXPECT_NEAR(kuDf, 4 * 20 / (3.141592653589793 * std::sqrt(a * a - 0.25)), 1e-9) << "d 20, h 0.5";
    EXPECT_GE(cycles, 3);

    // The same loop: a larger swing, a wider band, a set point of 60 (the
    // last step of the first tick); a swing clipped at 0 % on one side.
    for (const char* args : {"--relay --relay-d 10 --relay-h 1 --step 0=20 --step 0=60 --dead-time 200",
                             "--relay --step 0.004=0.6 --dead-time 200"}) {
        SCOPED_TRACE(args);
        const RunResult other = RunSim(args);
        ASSERT_EQ(other.exitCode, 0) << other.err;
        ASSERT_EQ(std::sscanf(other.out.c_str() + other.out.find('\n') + 1, "%lf,%lf", &ku, &pu), 2);
        EXPECT_NEAR(ku, 8.27, 0.01);
        EXPECT_NEAR(pu, 761.3, 0.5);
    }

    // A fast plant behind a long dead time: the loop's own Ku is 1.00411 and
    // its Pu 10306.9 ms (see the relay tests).
    const RunResult slow = RunSim("--relay --plant-k 0.065 --dead-time 5000");
    ASSERT_EQ(slow.exitCode, 0) << slow.err;
    ASSERT_EQ(std::sscanf(slow.out.c_str() + slow.out.find('\n') + 1, "%lf,%lf", &ku, &pu), 2);
    EXPECT_NEAR(ku, 1.00411, 0.0001);
    EXPECT_NEAR(pu, 10306.9, 1);
}

TEST(SimBinary, RelayThatGivesUpExitsOneWithOneLine) {
    struct Case {
        const char* args;
        const char* err;
    };
    const Case cases[] = {
        // Three cycles of 17.4 s after the first switch: 70 s from the start.
        {"--relay --plant-k 0.001 --dead-time 5000",
         "corvelan-sim: --relay: Los ciclos del relé son demasiado lentos para los 60 s del ensayo: completó 2 "
         "ciclos de unos 17.4 s, y tres necesitarían unos 70 s.\n"},
        {"--relay --plant-k 0.001 --dead-time 5000 --relay-d 1 --relay-h 0.9",
         "corvelan-sim: --relay: El relé no conmutó en 60 s: su salida no sacó el proceso de la banda ±h. Aumente d "
         "o reduzca h.\n"},
        // Three slow stages from 0: the level is still on its way after 60 s,
        // and a larger swing is not the cure.
        {"--relay --plant-k 0.001 --plant-gain 0.6 --stages 3",
         "corvelan-sim: --relay: El relé no conmutó en 60 s: el nivel (39.4 %) todavía se movía hacia la banda ±h; "
         "la planta es lenta para empezar el ensayo desde tan lejos. Inicie el ensayo con el nivel en reposo cerca "
         "del Set Point.\n"},
        // A gain of 5 on two slow stages from 0: the relay moves its centre,
        // and the cycles around it get more time, up to 180 s, which the
        // message tells.
        {"--relay --plant-k 0.001 --plant-gain 5 --stages 2",
         "corvelan-sim: --relay: Los ciclos del relé son demasiado lentos para los 180 s del ensayo: no completó "
         "ninguno, y tres necesitarían más de 207 s.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunSim(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(SimBinary, RowsFollowTheTickAndStepRules) {
    const RunResult r = RunSim("--seconds 0.05 --step 0.02=40");
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "tick,t_ms,sp,pv,out,p,i,d,trend,period_ms");
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << "ticks = round(S x LoopFreq)";
    // The step at 0.02 s applies before tick round(0.02 x 100) + 1 = 3.
    EXPECT_EQ(rows[1].substr(0, 9), "2,20,0,0,");
    EXPECT_EQ(rows[2].substr(0, 7), "3,30,4,") << "the limiter closes a tenth of the gap to 40";
}

// One segment's metrics worked out the plain way, over whole arrays of the
// printed rows: t, sp, pv and out of the ticks from the segment's first to its
// last, and the output of the tick before; measNoise, the measurement noise.
std::string OfflineMetricsRow(double tMs, double from, double to, bool load, const std::vector<double>& t,
                              const std::vector<double>& sp, const std::vector<double>& pv,
                              const std::vector<double>& out, double outBefore, double dt, double measNoise) {
    const std::size_t n = pv.size();
    // The first tick of the final stay of v within band of target. With
    // measurement noise a tick is judged by the mean of the 51 ticks centred
    // on it (a running sum over the segment's ticks), against a band at least
    // as wide as the noise; the last 25 ticks are never centres.
    const auto finalStay = [&](const std::vector<double>& v, double target, double band) {
        const std::size_t half = measNoise > 0 ? 25 : 0, span = 2 * half + 1;
        if (measNoise > 0) band = std::max(band, measNoise);
        std::optional<std::size_t> since;
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double judged = v[i];
            if (half > 0) {
                sum += v[i];
                if (i >= span) sum -= v[i - span];
                if (i + 1 < span) continue;
                judged = sum / static_cast<double>(span);
            }
            if (std::abs(judged - target) > band) {
                since.reset();
            } else if (!since) {
                since = i - half;
            }
        }
        return since;
    };
    const double delta = to - from;
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = (pv[i] - from) / delta;
    std::optional<double> rise, peak, overshoot, settling;
    if (std::abs(delta) >= 1) {
        const auto first = [&](double level) {
            return std::find_if(y.begin(), y.end(), [&](double v) { return v >= level; }) - y.begin();
        };
        const auto i10 = static_cast<std::size_t>(first(0.1));
        const auto i90 = static_cast<std::size_t>(first(0.9));
        if (i90 < n) rise = t[i90] - t[i10];
        const auto iPeak = static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
        peak = t[iPeak] - tMs;
        overshoot = std::max(0.0, (y[iPeak] - 1.0) * 100.0);
        if (const auto s = finalStay(pv, to, 0.02 * std::abs(delta))) settling = t[*s] - tMs;
    }
    double iae = 0, ise = 0, itae = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = sp[i] - pv[i];
        iae += std::abs(e) * dt;
        ise += e * e * dt;
        itae += (t[i] - tMs) / 1000.0 * std::abs(e) * dt;
    }
    std::optional<double> maxDev, recovery;
    if (load) {
        maxDev = 0;
        for (std::size_t i = 0; i < n; ++i) maxDev = std::max(*maxDev, std::abs(sp[i] - pv[i]));
        std::vector<double> e(n);
        for (std::size_t i = 0; i < n; ++i) e[i] = sp[i] - pv[i];
        if (const auto s = finalStay(e, 0, 1)) recovery = t[*s] - tMs;
    }
    double tv = 0, maxDu = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double du = std::abs(out[i] - (i == 0 ? outBefore : out[i - 1]));
        tv += du;
        maxDu = std::max(maxDu, du);
    }
    std::string row = ShortestDouble(tMs) + "," + ShortestDouble(from) + "," + ShortestDouble(to);
    for (const auto& v : {rise, peak, overshoot, settling}) row += "," + (v ? ShortestDouble(*v) : std::string());
    for (double v : {iae, ise, itae}) row += "," + ShortestDouble(v);
    row += load ? ",load" : ",step";
    for (const auto& v : {maxDev, recovery}) row += "," + (v ? ShortestDouble(*v) : std::string());
    for (double v : {tv, maxDu}) row += "," + ShortestDouble(v);
    return row;
}

TEST(SimBinary, MetricsAgreeWithTheRowsWorkedOffline) {
    struct Step {
        double timeS, value;
    };
    struct Case {
        const char* args;
        std::vector<Step> steps;  // as given; at one tick the last counts
        std::vector<double> loads = {};  // times of the --load changes
        double measNoise = 0;            // as given with --meas-noise
    };
    const Case cases[] = {
        {"--seconds 12 --noise 4 --seed 7 --step 0=40 --step 4=75 --step 8=25", {{0, 40}, {4, 75}, {8, 25}}},
        // An overshooting loop; the last segment ends before it settles.
        {"--seconds 6 --noise 1 --kp 20 --ti 150 --td 0 --no-limit --step 0.5=60 --step 3=30 --step 5.9=90",
         {{0.5, 60}, {3, 30}, {5.9, 90}}},
        // Two steps at one tick (1.001 s and 1.004 s both land on tick 101).
        {"--seconds 3 --noise 2 --step 1.001=60 --step 1.004=35", {{1.001, 60}, {1.004, 35}}},
        // Loads on a two-stage plant with a gain and a noisy measurement: one
        // rejected, one given back, one on a step's tick (that one a step).
        {"--seconds 12 --plant-k 0.04 --kp 1 --ti 300 --td 0 --stages 2 --plant-gain 1.5 --meas-noise 0.2 "
         "--step 0=50 --load 3=-20 --load 7=0 --load 10=10 --step 10=60",
         {{0, 50}, {10, 60}},
         {3, 7, 10},
         0.2},
        // A load that the loop never recovers from within 1 point (P only).
        {"--seconds 5 --kp 1 --ti 0 --td 0 --step 0=40 --load 2=30", {{0, 40}}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult rows = RunSim(c.args);
        const RunResult metrics = RunSim(std::string(c.args) + " --metrics");
        ASSERT_EQ(rows.exitCode, 0);
        ASSERT_EQ(metrics.exitCode, 0);

        // The rows' shape first: the work below indexes by tick and by time.
        // The default loop rate: tick k ends at 10 k ms.
        constexpr double intervalMs = 10;
        constexpr double dt = 0.01;  // s
        std::vector<double> t(1, 0), sp(1, 0), pv(1, 0), out(1, 0);  // index = tick; tick 0 is the start
        const std::vector<std::string> rowLines = Lines(rows.out);
        ASSERT_GT(rowLines.size(), 1u) << rows.out;
        for (std::size_t i = 1; i < rowLines.size(); ++i) {
            const std::vector<std::string> f = Split(rowLines[i]);
            ASSERT_EQ(f.size(), 10u) << rowLines[i];
            ASSERT_EQ(f[0], std::to_string(i)) << rowLines[i];
            ASSERT_EQ(f[1], std::to_string(10 * i)) << rowLines[i];
            t.push_back(std::stod(f[1]));
            sp.push_back(std::stod(f[2]));
            pv.push_back(std::stod(f[3]));
            out.push_back(std::stod(f[4]));
        }
        const std::size_t last = t.size() - 1;

        const auto tickOf = [&](double timeS) {
            return static_cast<std::size_t>(std::nearbyint(timeS * 1000.0 / intervalMs)) + 1;
        };
        std::map<std::size_t, double> stepAt;  // first tick, target
        for (const Step& s : c.steps) {
            ASSERT_LE(tickOf(s.timeS), last) << "a step después del último ciclo de la corrida";
            stepAt[tickOf(s.timeS)] = s.value;
        }
        struct Start {
            std::size_t k0;
            bool load;
            double to;
        };
        std::vector<Start> starts;
        double inForce = 0;
        std::set<std::size_t> loadTicks;
        for (double l : c.loads) loadTicks.insert(tickOf(l));
        for (std::size_t k = 1; k <= last; ++k) {
            if (stepAt.contains(k)) {
                inForce = stepAt[k];
                starts.push_back({k, false, inForce});
            } else if (loadTicks.contains(k)) {
                starts.push_back({k, true, inForce});
            }
        }
        std::vector<std::string> expected{
            "t_ms,from,to,rise_ms,peak_ms,overshoot_pct,settling_ms,iae,ise,itae,kind,max_dev,recovery_ms,tv,max_du"};
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::size_t k0 = starts[i].k0;
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1].k0 - 1 : last;
            const auto at = [&](const std::vector<double>& v) {
                return std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(k0),
                                           v.begin() + static_cast<std::ptrdiff_t>(end) + 1);
            };
            const double from = starts[i].load ? starts[i].to : pv[k0 - 1];
            expected.push_back(OfflineMetricsRow(t[k0 - 1], from, starts[i].to, starts[i].load, at(t), at(sp), at(pv),
                                                 at(out), out[k0 - 1], dt, c.measNoise));
        }
        EXPECT_EQ(Lines(metrics.out), expected);
    }
}

TEST(Simulator, DeterministicRunIsRepeatable) {
    SimOptions o;
    o.seconds = 2;
    o.noise = 5;
    o.seed = 9;
    std::string a, b;
    {
        Simulator s(o);
        s.RunDeterministic([&](const SimRow& row) { AppendCsvRow(a, row, 10); });
    }
    {
        Simulator s(o);
        s.RunDeterministic([&](const SimRow& row) { AppendCsvRow(b, row, 10); });
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 200);
}

}  // namespace
}  // namespace corvelan::sim
