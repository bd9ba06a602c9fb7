#include "exercise/exercise.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/formats.h"
#include "support/decimal_separator.h"
#include "support/portable.h"

namespace corvelan::exercise {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The smallest valid file; error cases add to it. Lines 1 to 6.
const std::string kBase =
    "titulo = \"T\"\n"
    "[corrida]\n"
    "segundos = 20\n"
    "[[escalon]]\n"
    "t_s = 0\n"
    "sp = 60\n";

// kBase with a seed, as a hidden plant needs.
const std::string kSeeded = "titulo = \"T\"\n[corrida]\nsegundos = 20\nsemilla = 1\n[[escalon]]\nt_s = 0\nsp = 60\n";

// EXPECT, not ASSERT, since the function must return a value. After a refusal the caller receives
// a default Exercise, so its own checks may fail as well; the first message printed is the one
// that tells why.
Exercise MustParse(const std::string& text) {
    Exercise ex;
    std::string error;
    EXPECT_TRUE(ParseExercise(text, "ej.toml", ex, error)) << error;
    return ex;
}

// Returns the message so that each test can compare all of it or just its start. The text is
// printed if it is accepted by mistake.
std::string ParseError(const std::string& text) {
    Exercise ex;
    // A mark the reader would overwrite if it filled the caller's object before it had checked the
    // whole file.
    ex.title = "sin tocar";
    std::string error;
    EXPECT_FALSE(ParseExercise(text, "ej.toml", ex, error)) << text;
    // Refused as a whole: nothing of the file reaches the caller.
    EXPECT_EQ(ex.title, "sin tocar");
    // The second half of that check: steps read before a later error must not be left behind
    // either.
    EXPECT_TRUE(ex.steps.empty());
    return error;
}

// Keeps the order in which the limits are stored, so comparing the result with a list checks the
// order as well as the names.
std::vector<std::string> LimitKeys(const ExerciseGoal& g) {
    std::vector<std::string> keys;
    for (const GoalLimit& l : g.limits) keys.push_back(l.key);
    return keys;
}

TEST(ExerciseReader, ReadsTheReadmeExample) {
    Exercise ex;
    std::string error;
    // ASSERT, because nothing below means anything if the example did not load.
    ASSERT_TRUE(LoadExerciseFile(fs::path(CORVELAN_EXAMPLES) / "tiempo_muerto.toml", ex, error)) << error;
    EXPECT_EQ(ex.title, "PI con tiempo muerto");
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // statement and leaves its remaining text free to change.
    EXPECT_EQ(ex.statement.rfind("Ajuste Kp y TI para que el escalón a 60 %", 0), 0u);
    EXPECT_EQ(ex.plant.k, 0.01);
    EXPECT_EQ(ex.plant.deadTimeMs, 200u);
    EXPECT_EQ(ex.plant.noise, 0.0);
    EXPECT_TRUE(ex.plant.limiter);
    EXPECT_EQ(ex.tuning.kp, 2.0);
    EXPECT_EQ(ex.tuning.tiMs, 800u);
    EXPECT_EQ(ex.tuning.tdMs, 0u);
    EXPECT_TRUE(ex.tuning.autoGains);
    EXPECT_EQ(ex.tuning.ki, 2.5);  // 2 / 0.8 s, as "Aplicar" derives it
    EXPECT_EQ(ex.tuning.kd, 0.0);
    EXPECT_FALSE(ex.tuning.locked);
    EXPECT_EQ(ex.seconds, 20.0);
    // A tick is 10 ms, so 20 s are 2000 ticks. Ticks run from 0, which makes 1999 the last one.
    EXPECT_EQ(ex.RunTicks(), 2000u);
    EXPECT_FALSE(ex.seed.has_value());
    // The size is asserted before any element is read, as indexing past the end of a vector is
    // undefined.
    ASSERT_EQ(ex.steps.size(), 2u);
    EXPECT_EQ(ex.steps[0].tick, 0u);
    EXPECT_EQ(ex.steps[0].setpoint, 60.0);
    EXPECT_EQ(ex.steps[1].timeS, 10.0);
    // 10 s over 10 ms per tick is tick 1000. Both the time as written and its tick are kept:
    // messages quote the first.
    EXPECT_EQ(ex.steps[1].tick, 1000u);
    EXPECT_EQ(ex.steps[1].setpoint, 30.0);
    // A step without modo holds no mode at all, which is different from asking for automatic.
    EXPECT_FALSE(ex.steps[1].mode.has_value());
    ASSERT_EQ(ex.goals.size(), 1u);
    // Goals number the steps from 1, as the file does, while the vector starts at 0: step 1 is
    // steps[0].
    EXPECT_EQ(ex.goals[0].step, 1);
    // As written, not in the table's sorted order.
    EXPECT_EQ(LimitKeys(ex.goals[0]), (std::vector<std::string>{"sobrepaso_max", "establecimiento_max_ms"}));
    // Each limit carries the key as written and the metric it stands for, with the bound as a
    // double even when the file gives an integer.
    EXPECT_EQ(ex.goals[0].limits[0].metric, Metric::OvershootPct);
    EXPECT_EQ(ex.goals[0].limits[0].limit, 10.0);
    EXPECT_EQ(ex.goals[0].limits[1].metric, Metric::SettlingMs);
    EXPECT_EQ(ex.goals[0].limits[1].limit, 4000.0);
}

// Loads whatever .toml files the examples folder holds, so a new example is covered without
// touching this test. Each must also set at least one goal.
TEST(ExerciseReader, EveryExampleLoads) {
    int count = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(CORVELAN_EXAMPLES)) {
        if (e.path().extension() != ".toml") continue;
        Exercise ex;
        std::string error;
        EXPECT_TRUE(LoadExerciseFile(e.path(), ex, error)) << error;
        EXPECT_FALSE(ex.goals.empty()) << e.path();
        ++count;
    }
    // A wrong or empty folder would leave the loop with nothing to check and the test would pass;
    // the count prevents that.
    EXPECT_GE(count, 5);
}

// kBase gives no plant, tuning or controller, so every value here is a default. A change of a
// default changes what existing exercise files mean, and this is where it shows.
TEST(ExerciseReader, OmittedKeysKeepTheProgramDefaults) {
    const Exercise ex = MustParse(kBase);
    EXPECT_EQ(ex.title, "T");
    EXPECT_EQ(ex.statement, "");
    EXPECT_EQ(ex.plant.k, 0.01);
    EXPECT_EQ(ex.plant.deadTimeMs, 0u);
    EXPECT_EQ(ex.plant.noise, 0.0);
    EXPECT_TRUE(ex.plant.limiter);
    EXPECT_FALSE(ex.plant.real);
    EXPECT_EQ(ex.tuning.kp, 8.0);
    EXPECT_EQ(ex.tuning.tiMs, 400u);
    EXPECT_EQ(ex.tuning.tdMs, 100u);
    EXPECT_TRUE(ex.tuning.autoGains);
    // Derived, not stored as a default of its own: 8 / 0.4 s = 20. In the same way Kd is 8 × 0.1 s
    // = 0.8, so changing Kp, TI or TD moves these two as well.
    EXPECT_EQ(ex.tuning.ki, 20.0);
    EXPECT_EQ(ex.tuning.kd, 0.8);
    EXPECT_FALSE(ex.tuning.locked);
    EXPECT_EQ(ex.controller.options.DOn, DerivativeOn::Error);
    EXPECT_EQ(ex.controller.options.FilterMs, 0u);
    EXPECT_EQ(ex.controller.options.SpWeight, 1.0);
    EXPECT_EQ(ex.controller.options.Windup, AntiWindup::None);
    EXPECT_EQ(ex.controller.options.TrackingMs, 0u);
    EXPECT_FALSE(ex.controller.options.Bumpless);
    EXPECT_FALSE(ex.controller.locked);
    // A file without goals is valid.
    EXPECT_TRUE(ex.goals.empty());
}

// Each case states the complete controller, so a key that is read into the wrong field, or leaves
// a default where the file gave a value, fails.
TEST(ExerciseReader, ReadsTheControllersForm) {
    struct Case {
        std::string text;
        DerivativeOn dOn;
        std::uint32_t filterMs;
        double spWeight;
        AntiWindup windup;
        std::uint32_t trackingMs;
        bool bumpless, locked;
    };
    // The first case gives every key a value other than its default; the second spells out the
    // plain ones. The inline and dotted forms go before kBase because kBase ends inside
    // [[escalon]], where a bare key would belong to the step. "retrocalculo" and "retrocálculo"
    // name the same form: accents are free in values, not in key names.
    const Case cases[] = {
        {kBase + "[controlador]\nderivada = \"medida\"\nfiltro_derivada_ms = 100000\npeso_consigna = 0\n"
         "antiwindup = \"retrocalculo\"\nseguimiento_ms = 100000\nsin_salto = true\nbloqueado = true\n",
         DerivativeOn::Measurement, 100000, 0, AntiWindup::BackCalculation, 100000, true, true},
        // Keys in another order, the plain words, an integer weight.
        {kBase + "[controlador]\nbloqueado = false\nsin_salto = false\npeso_consigna = 1\nantiwindup = \"ninguno\"\n"
         "derivada = \"error\"\nfiltro_derivada_ms = 0\n",
         DerivativeOn::Error, 0, 1, AntiWindup::None, 0, false, false},
        // The tracking time may come before the form that uses it; 0 is Kp / Ki.
        {"controlador = { seguimiento_ms = 0, antiwindup = \"retrocálculo\", peso_consigna = 0.25 }\n" + kBase,
         DerivativeOn::Error, 0, 0.25, AntiWindup::BackCalculation, 0, false, false},
        {"controlador.antiwindup = \"condicional\"\n" + kBase, DerivativeOn::Error, 0, 1, AntiWindup::Conditional, 0,
         false, false},
    };
    for (const Case& c : cases) {
        // Adds the exercise text to any failure inside the loop, since the expectations below do
        // not say which case they belong to.
        SCOPED_TRACE(c.text);
        const Exercise ex = MustParse(c.text);
        EXPECT_EQ(ex.controller.options.DOn, c.dOn);
        EXPECT_EQ(ex.controller.options.FilterMs, c.filterMs);
        EXPECT_EQ(ex.controller.options.SpWeight, c.spWeight);
        EXPECT_EQ(ex.controller.options.Windup, c.windup);
        EXPECT_EQ(ex.controller.options.TrackingMs, c.trackingMs);
        EXPECT_EQ(ex.controller.options.Bumpless, c.bumpless);
        EXPECT_EQ(ex.controller.locked, c.locked);
    }
}

// Puts values on the very ends of their ranges, where a comparison with < in place of <= would
// refuse them.
TEST(ExerciseReader, ValuesAtTheEdgesAndInOtherSpellings) {
    // Integers where a number is asked, the range ends, dotted keys, inline
    // tables and a mode switch all load.
    const Exercise ex = MustParse(
        "titulo = \"Bordes\"\n"
        "planta.k = 0.065\n"
        "planta.ruido = 10\n"
        "planta.tiempo_muerto_ms = 5000\n"
        "sintonia = { kp = 2, ti_ms = 0, td_ms = 2147483647 }\n"
        "corrida = { segundos = 1000000, semilla = 0 }\n"
        "escalon = [ { t_s = 0, sp = 0 }, { t_s = 0.01, sp = 100, modo = \"manual\" },\n"
        "            { t_s = 999999.99, sp = 50, modo = \"automático\" } ]\n"
        "objetivo = [ { itae_max = 0, escalon = 3, subida_max_ms = 2147483647, sobrepaso_max = 1000 } ]\n");
    EXPECT_EQ(ex.plant.k, 0.065);
    EXPECT_EQ(ex.plant.noise, 10.0);
    EXPECT_EQ(ex.plant.deadTimeMs, 5000u);
    EXPECT_EQ(ex.tuning.kp, 2.0);
    EXPECT_EQ(ex.tuning.ki, 0.0);  // TI 0 gives no integral action
    EXPECT_EQ(ex.tuning.tdMs, 2147483647u);
    EXPECT_EQ(ex.seconds, 1e6);
    // Compared with an optional that holds 0, so a seed of 0 counts as given and is not confused
    // with no seed.
    EXPECT_EQ(ex.seed, std::optional<std::uint64_t>(0));
    ASSERT_EQ(ex.steps.size(), 3u);
    // 0.01 s is the first tick after the start, the closest a second step can be to a first one at
    // 0.
    EXPECT_EQ(ex.steps[1].tick, 1u);
    EXPECT_EQ(ex.steps[1].mode, ControlMode::Manual);
    // The last tick of the longest run: 1000000 s are 100000000 ticks, numbered from 0. Times go
    // to the nearest tick, which is also why 19.996 s counts as tick 2000 in the error cases
    // below.
    EXPECT_EQ(ex.steps[2].tick, 99999999u);
    EXPECT_EQ(ex.steps[2].mode, ControlMode::Auto);
    ASSERT_EQ(ex.goals.size(), 1u);
    EXPECT_EQ(ex.goals[0].step, 3);
    // The key escalon stands between two limits in the file and must not appear among them; the
    // limits keep their order around it.
    EXPECT_EQ(LimitKeys(ex.goals[0]), (std::vector<std::string>{"itae_max", "subida_max_ms", "sobrepaso_max"}));
    // The lower end of k; the upper one, 0.065, is in the text above.
    EXPECT_EQ(MustParse(kBase + "[planta]\nk = 0.001\n").plant.k, 0.001);
    // The board: the plant's other keys still read, for the model the goals
    // on the loop are judged by.
    const Exercise real = MustParse(kBase + "[planta]\nreal = true\netapas = 2\n");
    EXPECT_TRUE(real.plant.real);
    EXPECT_EQ(real.plant.stages, 2);
    // real = false leaves a hidden plant allowed; only the board itself excludes it.
    EXPECT_FALSE(MustParse(kSeeded + "[planta]\nreal = false\noculta = true\n").plant.real);
}

// A goal without a segment holds the loop's margins, in the order written.
TEST(ExerciseReader, ReadsAGoalOnTheLoop) {
    const Exercise ex =
        MustParse(kBase + "[[objetivo]]\nescalon = 1\nsobrepaso_max = 5\n"
                          "[[objetivo]]\nmargen_fase_min = 45\nms_max = 1.6\nmargen_ganancia_min = 2\n");
    ASSERT_EQ(ex.goals.size(), 2u);
    EXPECT_FALSE(ex.goals[0].OnLoop());
    const ExerciseGoal& g = ex.goals[1];
    EXPECT_TRUE(g.OnLoop());
    // Steps and loads are numbered from 1, so 0 in both means that the goal names neither.
    EXPECT_EQ(g.step, 0);
    EXPECT_EQ(g.load, 0);
    ASSERT_EQ(g.limits.size(), 3u);
    EXPECT_EQ(g.limits[0].metric, Metric::PhaseMarginDeg);
    EXPECT_EQ(g.limits[0].limit, 45);
    EXPECT_EQ(g.limits[1].metric, Metric::Ms);
    EXPECT_EQ(g.limits[2].key, "margen_ganancia_min");
    EXPECT_EQ(g.limits[2].metric, Metric::GainMargin);
    // With no step or load there is no stretch of the run to measure, so callers must check this
    // optional before using it.
    EXPECT_FALSE(ex.SegmentOf(g).has_value());
    // Says which way a limit is compared: the two margins are floors, while Ms is a ceiling like
    // the metrics of a step.
    EXPECT_TRUE(MetricIsMinimum(Metric::GainMargin) && MetricIsMinimum(Metric::PhaseMarginDeg));
    // Ms belongs to neither steps nor loads, which is what lets the reader refuse it in a goal
    // that names one.
    EXPECT_FALSE(MetricIsMinimum(Metric::Ms) || MetricOfSteps(Metric::Ms) || MetricOfLoads(Metric::Ms));
}

// With auto = false each gain is taken from the file when given and derived from Kp, TI and TD
// when not, one by one.
TEST(ExerciseReader, AutoAndExplicitGainsFollowTheWindow) {
    // "Auto" unchecked: the gains given are taken as they are.
    Exercise ex = MustParse(kBase + "[sintonia]\nauto = false\nkp = 3\nki = -1.5\nkd = 0\n");
    EXPECT_FALSE(ex.tuning.autoGains);
    // A negative gain is accepted as written: no range is applied that would refuse it.
    EXPECT_EQ(ex.tuning.ki, -1.5);
    EXPECT_EQ(ex.tuning.kd, 0.0);
    // A gain left out keeps the derived value, as the window's box does when
    // "Auto" is unchecked.
    ex = MustParse(kBase + "[sintonia]\nauto = false\nkp = 4\nti_ms = 500\ntd_ms = 250\nkd = 0.5\n");
    // Ki was left out, so it is derived: 4 / 0.5 s = 8.
    EXPECT_EQ(ex.tuning.ki, 8.0);
    // Kd was given and wins over the derived value, which would be 4 × 0.25 s = 1.
    EXPECT_EQ(ex.tuning.kd, 0.5);
    // Nothing is derived from an absurd Kp when both gains are given.
    ex = MustParse(kBase + "[sintonia]\nauto = false\nkp = 1e308\nti_ms = 1\nki = 1\nkd = 2\n");
    // Deriving Ki here would give 1e308 / 0.001 s, past the largest double. The same Kp is refused
    // under auto = true, where that quotient is needed.
    EXPECT_EQ(ex.tuning.ki, 1.0);
    ex = MustParse(kBase + "[sintonia]\nauto = false\nbloqueada = true\n");
    // With neither gain given, both come from the default Kp, TI and TD, although "Auto" is off.
    EXPECT_EQ(ex.tuning.ki, 20.0);
    EXPECT_EQ(ex.tuning.kd, 0.8);
    EXPECT_TRUE(ex.tuning.locked);
}

// Compares whole messages, so wording, position and the list of admitted keys are all fixed. A new
// key in a table means updating each case here that lists that table's keys.
TEST(ExerciseReader, EachErrorNamesFileLineColumnAndKey) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        // Unknown keys.
        {"autor = \"X\"\n" + kBase,
         "ej.toml:1:1: clave desconocida 'autor'; se admiten: titulo, enunciado, [planta], [sintonia], "
         "[controlador], [corrida], [[escalon]], [[perturbacion]], [[objetivo]]"},
        {kBase + "[planta]\nk = 0.01\ntau = 3\n",
         "ej.toml:9:1: clave desconocida 'tau' en [planta]; se admiten: k, tiempo_muerto_ms, ruido, limitador, etapas, ganancia, ruido_medida, oculta, real"},
        {kBase + "duracion = 3\n",
         "ej.toml:7:1: clave desconocida 'duracion' en escalon[1]; se admiten: t_s, sp, modo"},
        {kBase + "[[objetivo]]\nescalon = 1\nsobrepaso = 5\n",
         "ej.toml:9:1: métrica desconocida 'sobrepaso' en objetivo[1]; se admiten: escalon o perturbacion, "
         "subida_max_ms, pico_max_ms, sobrepaso_max, establecimiento_max_ms, iae_max, ise_max, itae_max, "
         "variacion_total_max, salto_max, desviacion_max, recuperacion_max_ms, ms_max, margen_ganancia_min, "
         "margen_fase_min"},
        // Wrong types.
        {kBase + "[sintonia]\nkp = \"2\"\n", "ej.toml:8:6: sintonia.kp: se esperaba un número, pero es un texto"},
        {kBase + "[sintonia]\nti_ms = 800.0\n",
         "ej.toml:8:9: sintonia.ti_ms: se esperaba un número entero de milisegundos, pero es un número con decimales"},
        {kBase + "[planta]\nlimitador = 1\n",
         "ej.toml:8:13: planta.limitador: se esperaba true o false, pero es un número entero"},
        {"planta = 3\n" + kBase, "ej.toml:1:10: planta: se esperaba la tabla [planta], pero es un número entero"},
        {"titulo = \"T\"\n[corrida]\nsegundos = 20\n[escalon]\nt_s = 0\nsp = 60\n",
         "ej.toml:4:1: escalon: se esperaba una lista de tablas [[escalon]], pero es una tabla"},
        {kBase + "[[objetivo]]\nescalon = 1.0\nsobrepaso_max = 5\n",
         "ej.toml:8:11: objetivo[1].escalon: se esperaba el número de un escalón, pero es un número con decimales"},
        {"titulo = 1979-05-27\n" + kBase.substr(13),
         "ej.toml:1:10: titulo: se esperaba un texto entre comillas, pero es una fecha"},
        // Out of range, not finite.
        {kBase + "[planta]\nk = 0.1\n", "ej.toml:8:5: planta.k = 0.1 está fuera de rango (0.001 a 0.065)"},
        {kBase + "[planta]\nk = 0.0009\n", "ej.toml:8:5: planta.k = 0.0009 está fuera de rango (0.001 a 0.065)"},
        {kBase + "[planta]\nruido = 10.5\n", "ej.toml:8:9: planta.ruido = 10.5 está fuera de rango (0 a 10)"},
        {kBase + "[planta]\ntiempo_muerto_ms = 5001\n",
         "ej.toml:8:20: planta.tiempo_muerto_ms = 5001 está fuera de rango (0 a 5000 ms)"},
        {kBase + "[sintonia]\nti_ms = -1\n",
         "ej.toml:8:9: sintonia.ti_ms = -1 está fuera de rango (0 a 2147483647 ms)"},
        {kBase + "[sintonia]\ntd_ms = 2147483648\n",
         "ej.toml:8:9: sintonia.td_ms = 2147483648 está fuera de rango (0 a 2147483647 ms)"},
        {kBase + "[[escalon]]\nt_s = 5\nsp = 100.5\n",
         "ej.toml:9:6: escalon[2].sp = 100.5 está fuera de rango (0 a 100)"},
        {kBase + "[[escalon]]\nt_s = -1\nsp = 10\n",
         "ej.toml:8:7: escalon[2].t_s = -1 está fuera de rango (0 a 1000000 s)"},
        {"titulo = \"T\"\n[corrida]\nsegundos = 0\n",
         "ej.toml:3:12: corrida.segundos = 0 está fuera de rango (mayor que 0 y hasta 1000000)"},
        {"titulo = \"T\"\n[corrida]\nsegundos = 2__0\n",
         "ej.toml:3:14: sintaxis TOML no válida: guion bajo mal puesto en un número"},
        {"titulo = \"T\"\n[corrida]\nsegundos = 1000000.5\n",
         "ej.toml:3:12: corrida.segundos = 1000000.5 está fuera de rango (mayor que 0 y hasta 1000000)"},
        {kBase + "semilla = 1\n", "ej.toml:7:1: clave desconocida 'semilla' en escalon[1]; se admiten: t_s, sp, modo"},
        {"titulo = \"T\"\n[corrida]\nsegundos = 20\nsemilla = -3\n",
         "ej.toml:4:11: corrida.semilla = -3 está fuera de rango (0 o más)"},
        {kBase + "[[objetivo]]\nescalon = 1\nsobrepaso_max = -0.5\n",
         "ej.toml:9:17: objetivo[1].sobrepaso_max = -0.5 está fuera de rango (0 a 1000)"},
        {kBase + "[[objetivo]]\nescalon = 1\niae_max = inf\n",
         "ej.toml:9:11: objetivo[1].iae_max = inf no es un número finito"},
        {kBase + "[sintonia]\nkp = nan\n", "ej.toml:8:6: sintonia.kp = nan no es un número finito"},
        {kBase + "[sintonia]\nkp = 1e308\nti_ms = 1\n",
         "ej.toml:8:6: sintonia.kp = 1e308: las ganancias Ki o Kd que se derivan de él no son números finitos"},
        // The controller's form.
        {kBase + "[controlador]\nfiltro = 3\n",
         "ej.toml:8:1: clave desconocida 'filtro' en [controlador]; se admiten: derivada, filtro_derivada_ms, "
         "peso_consigna, antiwindup, seguimiento_ms, sin_salto, bloqueado"},
        {"controlador = 3\n" + kBase,
         "ej.toml:1:15: controlador: se esperaba la tabla [controlador], pero es un número entero"},
        {kBase + "[controlador]\nderivada = \"pv\"\n",
         "ej.toml:8:12: controlador.derivada = \"pv\": se esperaba \"error\" o \"medida\""},
        {kBase + "[controlador]\nderivada = 1\n",
         "ej.toml:8:12: controlador.derivada: se esperaba un texto entre comillas, pero es un número entero"},
        {kBase + "[controlador]\nantiwindup = \"backcalc\"\n",
         "ej.toml:8:14: controlador.antiwindup = \"backcalc\": se esperaba \"ninguno\", \"condicional\" o "
         "\"retrocalculo\""},
        {kBase + "[controlador]\nfiltro_derivada_ms = 100001\n",
         "ej.toml:8:22: controlador.filtro_derivada_ms = 100001 está fuera de rango (0 a 100000 ms)"},
        {kBase + "[controlador]\nfiltro_derivada_ms = 2.5\n",
         "ej.toml:8:22: controlador.filtro_derivada_ms: se esperaba un número entero de milisegundos, pero es un "
         "número con decimales"},
        {kBase + "[controlador]\npeso_consigna = 1.5\n",
         "ej.toml:8:17: controlador.peso_consigna = 1.5 está fuera de rango (0 a 1)"},
        {kBase + "[controlador]\npeso_consigna = -0.0001\n",
         "ej.toml:8:17: controlador.peso_consigna = -0.0001 está fuera de rango (0 a 1)"},
        {kBase + "[controlador]\npeso_consigna = nan\n",
         "ej.toml:8:17: controlador.peso_consigna = nan no es un número finito"},
        {kBase + "[controlador]\nantiwindup = \"retrocalculo\"\nseguimiento_ms = -1\n",
         "ej.toml:9:18: controlador.seguimiento_ms = -1 está fuera de rango (0 a 100000 ms)"},
        {kBase + "[controlador]\nseguimiento_ms = 100\nantiwindup = \"condicional\"\n",
         "ej.toml:8:18: controlador.seguimiento_ms: solo se admite con antiwindup = \"retrocalculo\"; ninguna otra "
         "forma usa el tiempo de seguimiento"},
        {kBase + "[controlador]\nseguimiento_ms = 0\n",
         "ej.toml:8:18: controlador.seguimiento_ms: solo se admite con antiwindup = \"retrocalculo\"; ninguna otra "
         "forma usa el tiempo de seguimiento"},
        {kBase + "[controlador]\nsin_salto = \"si\"\n",
         "ej.toml:8:13: controlador.sin_salto: se esperaba true o false, pero es un texto"},
        {kBase + "[controlador]\nbloqueado = 1\n",
         "ej.toml:8:13: controlador.bloqueado: se esperaba true o false, pero es un número entero"},
        // Auto and explicit gains.
        {kBase + "[sintonia]\nki = 3\n",
         "ej.toml:8:6: sintonia.ki: solo se admite con auto = false; con auto = true Ki se deriva de kp y ti_ms"},
        {kBase + "[sintonia]\nkd = 0\nauto = true\n",
         "ej.toml:8:6: sintonia.kd: solo se admite con auto = false; con auto = true Kd se deriva de kp y td_ms"},
        // Texts.
        {"titulo = \"  \"\n" + kBase.substr(13), "ej.toml:1:10: titulo: está vacío"},
        {"titulo = \"dos\\nlíneas\"\n" + kBase.substr(13),
         "ej.toml:1:10: titulo: el texto debe ser de una sola línea, sin caracteres de control"},
        {"titulo = \"" + std::string(121, 'x') + "\"\n" + kBase.substr(13),
         "ej.toml:1:10: titulo: el texto pasa de 120 caracteres"},
        {"enunciado = \"pita\\u0007\"\n" + kBase, "ej.toml:1:13: enunciado: el texto tiene caracteres de control"},
        {kBase + "modo = \"automatic\"\n",
         "ej.toml:7:8: escalon[1].modo = \"automatic\": se esperaba \"manual\" o \"automatico\" (o \"auto\")"},
        // A hidden plant and a partly fixed tuning.
        {kBase + "[planta]\nk = [0.005, 0.02]\n",
         "ej.toml:8:5: planta.k: un intervalo [mín, máx] solo se admite con oculta = true en [planta], que sortea "
         "la planta de cada alumno; sin ella, escriba un solo valor"},
        {kBase + "[planta]\noculta = true\nk = 0.01\n",
         "ej.toml:8:10: planta.oculta = true necesita una semilla en [corrida] (semilla = un entero): la planta de "
         "cada alumno se sortea con ella y con su identificador"},
        {kSeeded + "[planta]\noculta = true\nk = [0.02, 0.005]\n",
         "ej.toml:10:5: planta.k = [0.02, 0.005]: el mínimo 0.02 pasa del máximo 0.005"},
        {kSeeded + "[planta]\noculta = true\ntiempo_muerto_ms = [100, 800.5]\n",
         "ej.toml:10:26: planta.tiempo_muerto_ms: se esperaba un número entero de milisegundos, pero es un número "
         "con decimales"},
        {kSeeded + "[planta]\noculta = true\netapas = [1, 5]\n",
         "ej.toml:10:14: planta.etapas = 5 está fuera de rango (1 a 4)"},
        {kSeeded + "[planta]\noculta = true\nganancia = [1]\n",
         "ej.toml:10:12: planta.ganancia: un intervalo lleva dos valores, [mín, máx], y este lleva 1"},
        {kSeeded + "[planta]\noculta = true\nlimitador = [true, false]\n",
         "ej.toml:10:13: planta.limitador: el limitador no se sortea; se esperaba true o false"},
        {kBase + "[planta]\nreal = 1\n", "ej.toml:8:8: planta.real: se esperaba true o false, pero es un número entero"},
        {kSeeded + "[planta]\noculta = true\nreal = [true, false]\n",
         "ej.toml:10:8: planta.real: la placa no se sortea; se esperaba true o false"},
        {kSeeded + "[planta]\nreal = true\noculta = true\n",
         "ej.toml:9:8: planta.real: la placa real no puede ser una planta oculta (oculta = true), que se sortea "
         "para cada alumno"},
        {kBase + "[sintonia]\nfijos = [\"Td\"]\n",
         "ej.toml:8:10: sintonia.fijos: \"Td\" no es una clave que se pueda fijar; se admiten: kp, ti_ms, td_ms, "
         "ki, kd"},
        {kBase + "[sintonia]\nfijos = [\"kp\", \"kp\"]\n", "ej.toml:8:16: sintonia.fijos: \"kp\" está repetida"},
        {kBase + "[sintonia]\nfijos = \"kp\"\n",
         "ej.toml:8:9: sintonia.fijos: se esperaba una lista de nombres de claves, como [\"td_ms\"], pero es un texto"},
        {kBase + "[sintonia]\nfijos = [\"ki\"]\n",
         "ej.toml:8:9: sintonia.fijos: \"ki\" solo se fija con auto = false; con auto = true Ki se deriva de kp y "
         "ti_ms: fije esas"},
        {kBase + "[sintonia]\nauto = false\nfijos = [\"td_ms\"]\n",
         "ej.toml:9:9: sintonia.fijos: \"td_ms\" no se usa con auto = false, donde las ganancias son explícitas: "
         "fije kd"},
        // Missing keys.
        {kBase.substr(13), "ej.toml:1:1: falta la clave 'titulo'"},
        {"titulo = \"T\"\n[[escalon]]\nt_s = 0\nsp = 1\n",
         "ej.toml:1:1: falta la tabla [corrida] con su clave 'segundos'"},
        {"titulo = \"T\"\n[corrida]\nsemilla = 4\n[[escalon]]\nt_s = 0\nsp = 1\n",
         "ej.toml:2:1: [corrida]: falta la clave 'segundos'"},
        {"titulo = \"T\"\n[corrida]\nsegundos = 20\n", "ej.toml:1:1: falta al menos un [[escalon]] con t_s y sp"},
        {"titulo = \"T\"\nescalon = []\n[corrida]\nsegundos = 20\n",
         "ej.toml:2:11: falta al menos un [[escalon]] con t_s y sp"},
        {kBase + "[[escalon]]\nsp = 10\n", "ej.toml:7:1: escalon[2]: falta la clave 't_s' (segundos desde el inicio)"},
        {kBase + "[[escalon]]\nt_s = 3\n", "ej.toml:7:1: escalon[2]: falta la clave 'sp' (set point, 0 a 100)"},
        {kBase + "[[objetivo]]\nsobrepaso_max = 5\n",
         "ej.toml:7:1: objetivo[1]: falta la clave 'escalon' (el número del escalón, desde 1) o 'perturbacion' (el número de la perturbación, desde 1); un objetivo del lazo no lleva ninguna y pone ms_max, margen_ganancia_min, margen_fase_min"},
        // Goals on the loop: margins only, and no segment.
        {kBase + "[[objetivo]]\nescalon = 1\nmargen_fase_min = 45\n",
         "ej.toml:9:1: objetivo[1].margen_fase_min: un margen es del lazo, no de un tramo; póngalo en un objetivo sin "
         "'escalon' ni 'perturbacion'"},
        {kBase + "[[objetivo]]\nms_max = 1.6\nsobrepaso_max = 5\n",
         "ej.toml:9:1: objetivo[1].sobrepaso_max: el objetivo es del lazo (ms_max) y no nombra tramo; esta métrica "
         "va en un objetivo con 'escalon' o 'perturbacion'"},
        {kBase + "[[objetivo]]\nms_max = 0.9\n", "ej.toml:8:10: objetivo[1].ms_max = 0.9 está fuera de rango (1 o más)"},
        {kBase + "[[objetivo]]\nmargen_fase_min = 200\n",
         "ej.toml:8:19: objetivo[1].margen_fase_min = 200 está fuera de rango (0 a 180)"},
        {kBase + "[[objetivo]]\nmargen_ganancia_min = -1\n",
         "ej.toml:8:23: objetivo[1].margen_ganancia_min = -1 está fuera de rango (0 o más)"},
        {kBase + "[[objetivo]]\nescalon = 1\n",
         "ej.toml:7:1: objetivo[1]: no pone ningún límite; use al menos uno de subida_max_ms, pico_max_ms, "
         "sobrepaso_max, establecimiento_max_ms, iae_max, ise_max, itae_max, variacion_total_max, salto_max"},
        // Loads and goals on them.
        {kBase + "[[perturbacion]]\nt_s = 1\n",
         "ej.toml:7:1: perturbacion[1]: falta la clave 'carga' (la carga sobre la planta, -100 a 100 %)"},
        {kBase + "[[perturbacion]]\nt_s = 1\ncarga = 120\n",
         "ej.toml:9:9: perturbacion[1].carga = 120 está fuera de rango (-100 a 100)"},
        {kBase + "[[perturbacion]]\nt_s = 2\ncarga = 10\n[[perturbacion]]\nt_s = 1\ncarga = 0\n",
         "ej.toml:11:7: perturbacion[2].t_s = 1 no es posterior a perturbacion[1].t_s = 2; las perturbaciones van "
         "en orden de tiempo"},
        {kBase + "[[objetivo]]\nperturbacion = 1\niae_max = 5\n",
         "ej.toml:8:16: objetivo[1].perturbacion = 1: no existe esa perturbación; hay 0 perturbaciones (añada "
         "[[perturbacion]] con t_s y carga)"},
        {kBase + "[[perturbacion]]\nt_s = 0\ncarga = 10\n[[objetivo]]\nperturbacion = 1\niae_max = 5\n",
         "ej.toml:11:16: objetivo[1].perturbacion = 1: esa perturbación cae en el mismo ciclo que el escalón 1, y se "
         "mide con él; póngala en otro momento o ponga el objetivo en el escalón"},
        {kBase + "[[perturbacion]]\nt_s = 1\ncarga = 0\n[[objetivo]]\nperturbacion = 1\niae_max = 5\n",
         "ej.toml:11:16: objetivo[1].perturbacion = 1: esa perturbación no cambia la carga (0 a 0), así que no hay "
         "nada que rechazar"},
        {kBase + "[[perturbacion]]\nt_s = 1\ncarga = -20\n[[objetivo]]\nperturbacion = 1\nsobrepaso_max = 5\n",
         "ej.toml:12:1: objetivo[1].sobrepaso_max: una perturbación no cambia el set point, así que no tiene esa "
         "métrica; en una perturbación se admiten: desviacion_max, recuperacion_max_ms, iae_max, ise_max, "
         "itae_max, variacion_total_max, salto_max"},
        {kBase + "[[objetivo]]\nescalon = 1\ndesviacion_max = 5\n",
         "ej.toml:9:1: objetivo[1].desviacion_max: esa métrica es de una perturbación; en un escalón se admiten: "
         "subida_max_ms, pico_max_ms, sobrepaso_max, establecimiento_max_ms, iae_max, ise_max, itae_max, "
         "variacion_total_max, salto_max"},
        {kBase + "[[objetivo]]\nescalon = 1\nperturbacion = 1\n",
         "ej.toml:9:1: objetivo[1].perturbacion: el objetivo ya nombra un escalón; un objetivo va con 'escalon' o "
         "con 'perturbacion', no con los dos"},
        {kBase + "[planta]\netapas = 5\n",
         "ej.toml:8:10: planta.etapas = 5 está fuera de rango (1 a 4)"},
        {kBase + "[planta]\nganancia = 0\n",
         "ej.toml:8:12: planta.ganancia = 0 está fuera de rango (0.1 a 10)"},
        // Goals that cannot be measured.
        {kBase + "[[objetivo]]\nescalon = 2\nsobrepaso_max = 5\n",
         "ej.toml:8:11: objetivo[1].escalon = 2: no existe ese escalón; hay 1 escalón, desde 1"},
        {kBase + "[[objetivo]]\nescalon = 0\nsobrepaso_max = 5\n",
         "ej.toml:8:11: objetivo[1].escalon = 0: no existe ese escalón; hay 1 escalón, desde 1"},
        {kBase + "[[escalon]]\nt_s = 5\nsp = 60\n[[objetivo]]\nescalon = 2\nsobrepaso_max = 5\n",
         "ej.toml:11:11: objetivo[1].escalon = 2: ese escalón no cambia el set point (60 a 60), así que no tiene "
         "métricas"},
        // The schedule.
        {kBase + "[[escalon]]\nt_s = 0\nsp = 30\n",
         "ej.toml:8:7: escalon[2].t_s = 0 no es posterior a escalon[1].t_s = 0; los escalones van en orden de "
         "tiempo"},
        {kBase + "[[escalon]]\nt_s = 10\nsp = 30\n[[escalon]]\nt_s = 5\nsp = 40\n",
         "ej.toml:11:7: escalon[3].t_s = 5 no es posterior a escalon[2].t_s = 10; los escalones van en orden de "
         "tiempo"},
        {kBase + "[[escalon]]\nt_s = 10\nsp = 30\n[[escalon]]\nt_s = 10.004\nsp = 40\n",
         "ej.toml:11:7: escalon[3].t_s = 10.004 cae en el mismo ciclo de 10 ms que escalon[2].t_s = 10"},
        {kBase + "[[escalon]]\nt_s = 20\nsp = 30\n",
         "ej.toml:8:7: escalon[2].t_s = 20 no llega a aplicarse: la corrida dura 20 s (corrida.segundos)"},
        {kBase + "[[escalon]]\nt_s = 19.996\nsp = 30\n",
         "ej.toml:8:7: escalon[2].t_s = 19.996 no llega a aplicarse: la corrida dura 20 s (corrida.segundos)"},
        // Syntax.
        {kBase + "[sintonia]\nkp =\n", "ej.toml:8:5: sintaxis TOML no válida: falta el valor"},
        // The slips a teacher makes most, said in the file's own terms.
        {kBase + "[sintonia]\nkp = 1\nkp = 2\n",
         "ej.toml:9:6: sintaxis TOML no válida: la clave 'kp' está repetida en [sintonia]; cada clave se escribe "
         "una vez"},
        {kBase + "[sintonia]\nkp = 1\n[sintonia]\nti_ms = 2\n",
         "ej.toml:9:1: sintaxis TOML no válida: la tabla [sintonia] ya estaba definida; cada tabla se escribe una "
         "vez (las listas, como [[escalon]], con dos corchetes)"},
        {kBase + "[sintonia]\nkp = 8,0\n",
         "ej.toml:8:7: sintaxis TOML no válida: los números llevan punto decimal, no coma: escriba 8.0"},
        {kBase + "[sintonía]\nkp = 8.0\n", "ej.toml:7:8: los nombres de clave no llevan tildes ni eñes: escriba `sintonia`"},
        {kBase + "[planta]\nk = 0.01x\n", "ej.toml:8:9: sintaxis TOML no válida: número mal escrito"},
        {kBase + "[planta]\nlimitador = truex\n",
         "ej.toml:8:17: sintaxis TOML no válida: el valor está mal escrito o le sigue texto de más"},
        {"titulo = Hola\n", "ej.toml:1:10: sintaxis TOML no válida: valor no reconocido; los textos van entre comillas"},
        {kBase + "[planta]\nk = 0.01,\n", "ej.toml:8:9: sintaxis TOML no válida: sobra texto al final de la línea"},
        {"enunciado = \"sin cerrar\n" + kBase,
         "ej.toml:1:24: sintaxis TOML no válida: un texto entre comillas no se cierra en su línea"},
        {kBase + "enunciado = \"\"\"sin cerrar\n",
         "ej.toml:7:27: sintaxis TOML no válida: el archivo se acaba antes de tiempo; ¿falta cerrar una comilla o un "
         "corchete?"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.error);
}

TEST(ExerciseReader, TooManyStepsOrGoals) {
    std::string text = "titulo = \"T\"\n[corrida]\nsegundos = 20\n";
    // The loop makes 1001 steps, one past the limit. They are 10 ms apart and end at 10 s, so
    // order, shared ticks and the 20 s of the run give no other reason to refuse them.
    for (int i = 0; i <= 1000; ++i) text += "[[escalon]]\nt_s = " + std::to_string(i * 0.01) + "\nsp = 1\n";
    EXPECT_EQ(ParseError(text), "ej.toml:3004:1: demasiados escalones (más de 1000)");

    text = kBase;
    // Goals may repeat the same step and metric, so the count is the one thing at fault.
    for (int i = 0; i <= 1000; ++i) text += "[[objetivo]]\nescalon = 1\niae_max = 1\n";
    // kBase has 6 lines, and 6 + 3000 + 1 = 3007.
    EXPECT_EQ(ParseError(text), "ej.toml:3007:1: demasiados objetivos (más de 1000)");

    // Perturbaciones is feminine.
    text = kBase;
    for (int i = 0; i <= 1000; ++i) text += "[[perturbacion]]\nt_s = " + std::to_string(i * 0.01) + "\ncarga = 1\n";
    EXPECT_EQ(ParseError(text), "ej.toml:3007:1: demasiadas perturbaciones (más de 1000)");
}

// Broken, binary, oversized or very deeply nested input must end in a message with a place.
// Several of these texts are too long to print, so each case carries a short name for its
// failures.
TEST(ExerciseReader, HostileTextGetsAMessageNotACrash) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    std::string binary;
    // The cast keeps the low eight bits of i * 7; 7 is odd, so the 4096 bytes take every value
    // from 0 to 255. The text starts with a null byte, yet the message is about UTF-8: the
    // encoding is judged before the characters.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>(i * 7));
    // A UTF-8 error is placed at the last good character before the bad bytes: for the title
    // starting with C3 28 that is the opening quote, column 10. Nested lists and tables are both
    // refused at the 33rd opening sign, after the four characters "x = ": column 4 + 33 = 37 for
    // lists, and 4 + 32 × 3 + 1 = 101 for tables, where each level takes the three characters
    // "{a=".
    const Case cases[] = {
        {"binary", binary, "ej.toml:1:19: sintaxis TOML no válida: el archivo no es texto UTF-8"},
        {"NUL", std::string(10, '\0'),
         "ej.toml:1:1: sintaxis TOML no válida: hay un carácter nulo; ¿es un archivo binario?"},
        {"NUL in a string", "titulo = \"a\0b\"\n"s + kBase.substr(13),
         "ej.toml:1:12: sintaxis TOML no válida: hay un carácter de control; ¿es un archivo binario?"},
        {"not UTF-8", "titulo = \"\xC3\x28\"\n" + kBase.substr(13),
         "ej.toml:1:10: sintaxis TOML no válida: el archivo no es texto UTF-8"},
        {"nested arrays", "x = " + std::string(300, '[') + std::string(300, ']') + "\n",
         "ej.toml:1:37: sintaxis TOML no válida: demasiados niveles de listas o tablas anidadas"},
        {"nested tables", "x = " + [] {
             // A lambda called on the spot builds the repeated part inside the table of cases; the
             // single 1 is the innermost value.
             std::string s;
             for (int i = 0; i < 300; ++i) s += "{a=";
             return s + "1" + std::string(300, '}');
         }() + "\n",
         "ej.toml:1:101: sintaxis TOML no válida: demasiados niveles de listas o tablas anidadas"},
        // Each dot of a key is a level the TOML library builds and frees by
        // recursion; half a million of them would overflow the stack.
        {"deep dotted key", "a" + [] {
             std::string s;
             // Each ".a" puts its dot on an even column, so the first dot past 256 is the 257th,
             // at column 2 × 257 = 514.
             for (int i = 0; i < 500000; ++i) s += ".a";
             return s;
         }() + " = 1\n",
         "ej.toml:1:514: demasiados puntos en los nombres de claves y tablas (más de 256); un ejercicio no anida tantas tablas"},
        {"deep table header", "[" + [] {
             std::string s;
             // A quoted name may hold blanks and still counts as one level. Each repeat takes six
             // characters after the opening bracket, so dot 257 is at column 1 + 6 × 257 = 1543.
             for (int i = 0; i < 150000; ++i) s += "'x y'.";
             return s;
         }() + "a]\n",
         "ej.toml:1:1543: demasiados puntos en los nombres de claves y tablas (más de 256); un ejercicio no anida tantas tablas"},
        // Dotted keys in inline tables, line after line of one array.
        {"keys across lines", "x = [\n" + [] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "  { a.b.c = 1 }, # a.b.c\n";
             return s;
         }() + "]\n",
         "ej.toml:130:6: demasiados puntos en los nombres de claves y tablas (más de 256); un ejercicio no anida tantas tablas"},
        {"too large", std::string(kMaxFileBytes + 1, '#'),
         "ej.toml: el archivo pasa de 1 MiB; un ejercicio cabe en mucho menos"},
        {"a title as long as the file allows", "titulo = \"" + std::string(kMaxFileBytes - 100, 'x') + "\"\n",
         "ej.toml:1:10: titulo: el texto pasa de 120 caracteres"},
        // The packaged TOML library misreads letters outside ASCII in bare
        // keys (undefined behaviour under the sanitizers); they never reach it.
        {"an accent in a table name", kBase + "[sintonía]\nkp = 2\n",
         "ej.toml:7:8: los nombres de clave no llevan tildes ni eñes: escriba `sintonia`"},
        {"an eñe as a key", kBase + "[planta]\nñ = 1\n", "ej.toml:8:1: los nombres de clave no llevan tildes ni eñes: escriba `n`"},
        {"an accented key in an inline table", "x = { Título = 1 }\n" + kBase,
         "ej.toml:1:8: los nombres de clave no llevan tildes ni eñes: escriba `Titulo`"},
        {"an accent in a bare value", "titulo = canción\n",
         "ej.toml:1:15: fuera de las comillas no se admiten tildes ni eñes; un texto va entre comillas"},
        {"a long key", std::string(5000, 'k') + " = 1\n" + kBase,
         "ej.toml:1:1: clave desconocida 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk…'; se admiten: titulo, "
         "enunciado, [planta], [sintonia], [controlador], [corrida], [[escalon]], [[perturbacion]], [[objetivo]]"},
    };
    // ParseError also checks that the caller's Exercise was left alone, which holds for these
    // texts as well.
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << c.what;
}

// The counterpart of the limit on dots: a key exactly at the limit passes the scan, and dots that
// do not separate names are ignored.
TEST(ExerciseReader, OnlyTheDotsOfKeysCount) {
    // As deep as the scan allows, inside as many nested values as the TOML
    // library allows: it must build and free the lot.
    std::string deep = "a";
    // Exactly kMaxKeyDots dots, so the text gets past the scan and fails later for its unknown
    // name.
    for (std::size_t i = 0; i < kMaxKeyDots; ++i) deep += ".a";
    // The first 34 characters reach up to the quoted name. An unknown key, and not too many dots,
    // is what proves that the scan let the text through.
    EXPECT_EQ(ParseError(deep + " = 1\n").substr(0, 34), "ej.toml:1:1: clave desconocida 'a'");
    // substr(2) drops the leading "a.", which leaves one dot less than the limit, inside 30 lists
    // and one inline table.
    const std::string nested = "x = " + std::string(30, '[') + "{" + deep.substr(2) + " = 1}" + std::string(30, ']');
    EXPECT_EQ(ParseError(nested + "\n").substr(0, 34), "ej.toml:1:1: clave desconocida 'x'");

    // Dots of numbers, texts and comments are not levels.
    const std::string dots(kMaxKeyDots + 1, '.');
    // The run of dots is one longer than the limit allows, so counting any of them as levels would
    // refuse the text. The title takes just 100 of them because titles stop at 120 characters.
    const Exercise ex = MustParse("# " + dots + "\n" +                                      // comment
                                  "enunciado = \"\"\"\"\\\"" + dots + "\"\"\"\"\"\n" +    // quotes inside
                                  "titulo = '" + dots.substr(0, 100) + "'\n" + kBase.substr(13) +  // literal
                                  "[planta]\nk = 0.02 # " + dots + "\n");
    // The text opens with three quotes and holds one plain and one escaped quote. Of the five at
    // its end, the last three close it and the two before them belong to it. A scan that closed
    // too early would take the dots for key dots.
    EXPECT_EQ(ex.statement, "\"\"" + dots + "\"\"");
    EXPECT_EQ(ex.plant.k, 0.02);
    // The same in a literal text with three single quotes, which has its own way of closing.
    EXPECT_EQ(MustParse("enunciado = '''" + dots + "'''\n" + kBase).statement, dots);
    std::string schedule = "titulo = \"T\"\n[corrida]\nsegundos = 600.5\n";
    for (int i = 0; i < 500; ++i) {
        // Every step has a dot in its time and another in its set point: 1000 in all, far past the
        // limit, and all of them decimal points. The last step, at 499.5 s, still falls within the
        // 600.5 s of the run.
        schedule += "[[escalon]]\nt_s = " + std::to_string(i) + ".5\nsp = 1" + std::to_string(i % 2) + ".5\n";
    }
    // The size shows that no step was dropped or merged.
    EXPECT_EQ(MustParse(schedule).steps.size(), 500u);
}

// A byte-order mark, as older Windows editors write one, is not part of the
// text: the file reads as without it, and positions count as the editor
// shows them. Only at the start: elsewhere it is a character like any other.
TEST(ExerciseReader, AByteOrderMarkAtTheStartIsTaken) {
    const std::string bom = "\xEF\xBB\xBF";
    // Opened as binary so that the bytes arrive as they are on disk, with no translation of line
    // ends on Windows.
    std::ifstream in(fs::path(CORVELAN_EXAMPLES) / "primer_orden.toml", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the statement would
    // declare a function instead of a string.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Exercise plain, marked;
    std::string error;
    // If the example cannot be opened, file is empty and this fails for lack of a title, so the
    // comparison below never runs on two empty exercises.
    ASSERT_TRUE(ParseExercise(file, "ej.toml", plain, error)) << error;
    ASSERT_TRUE(ParseExercise(bom + file, "ej.toml", marked, error)) << error;
    // Takes one value from each part of the file, enough to show that the mark neither hid the
    // first key nor shifted what follows.
    EXPECT_EQ(marked.title, plain.title);
    EXPECT_EQ(marked.steps.size(), plain.steps.size());
    EXPECT_EQ(marked.goals.size(), plain.goals.size());
    EXPECT_EQ(marked.tuning.kp, plain.tuning.kp);
    // The smallest file too, where the mark stands right before titulo.
    EXPECT_EQ(MustParse(bom + kBase).title, "T");

    // Column 10 is where the 3 stands without the mark; counting the mark would give 11.
    EXPECT_EQ(ParseError(bom + "planta = 3\n" + kBase),
              "ej.toml:1:10: planta: se esperaba la tabla [planta], pero es un número entero");
    // A second one, or one after the first line, is a character in the text.
    EXPECT_EQ(ParseError(bom + bom + kBase).substr(0, 12), "ej.toml:1:1:");
    EXPECT_EQ(ParseError(kBase + bom).substr(0, 12), "ej.toml:7:1:");
}

// A number past what TOML's integers or a double hold is refused with its
// key's range, quoted as written, at the number's place; where the key has
// no upper bound, with what the number does not fit.
TEST(ExerciseReader, NumbersPastTheParsersRangeNameTheKeysRange) {
    // Two kinds of outcome, told apart by position. Where the key has a range on both sides, the
    // message is the key's and points at the start of the number: column 20 for tiempo_muerto_ms.
    // Where it has no upper bound, the parser's own message stays and points just past the number:
    // in iae_max = 1e400 the number fills columns 11 to 15 and the message says 16.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {kBase + "[planta]\ntiempo_muerto_ms = 99999999999999999999\n",
         "ej.toml:8:20: planta.tiempo_muerto_ms = 99999999999999999999 está fuera de rango (0 a 5000 ms)"},
        {kBase + "[planta]\nk = 1e400\n", "ej.toml:8:5: planta.k = 1e400 está fuera de rango (0.001 a 0.065)"},
        {kBase + "[planta]\nruido = -1_000e400\n",
         "ej.toml:8:9: planta.ruido = -1_000e400 está fuera de rango (0 a 10)"},
        {kBase + "[planta]\netapas = 0x1FFFFFFFFFFFFFFFF\n",
         "ej.toml:8:10: planta.etapas = 0x1FFFFFFFFFFFFFFFF está fuera de rango (1 a 4)"},
        {"titulo = \"T\"\n[corrida]\nsegundos = 123456789012345678901234567890\n[[escalon]]\nt_s = 0\nsp = 60\n",
         "ej.toml:3:12: corrida.segundos = 123456789012345678901234567890 está fuera de rango (mayor que 0 y hasta "
         "1000000)"},
        {kBase + "[[objetivo]]\nescalon = 1\niae_max = 1e400\n",
         "ej.toml:9:16: sintaxis TOML no válida: el número no cabe en uno de coma flotante (hasta 1.8e308)"},
        // The seed takes every 64-bit integer TOML can write: the parser's own limit.
        {"titulo = \"T\"\n[corrida]\nsegundos = 20\nsemilla = 99999999999999999999\n",
         "ej.toml:4:31: sintaxis TOML no válida: el número entero no cabe en 64 bits (de -9223372036854775808 a "
         "9223372036854775807)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Kept in a variable, so the text is parsed once and the failure output shows the message
        // obtained next to the expected one.
        const std::string error = ParseError(c.text);
        EXPECT_EQ(error, c.error);
    }
}

// A line-ending backslash in a multi-line text trims the line break and the
// blanks after it; a next line that starts with a capital such as "É" reads
// as written (the parser reached undefined behaviour there).
TEST(ExerciseReader, ALineEndingBackslashBeforeAnAccentedCapital) {
    // The first three cases join lines, with LF, with CRLF and blank lines, and with blanks
    // outside ASCII. The next two must not: a doubled backslash is one escaped backslash, and a
    // literal text has no escapes, so the line break stays in what is read.
    const struct {
        std::string statement;  // enunciado's TOML text
        std::string read;
    } cases[] = {
        {"\"\"\"\\\nÉl dice: «Ángel»\"\"\"", "Él dice: «Ángel»"},
        {"\"\"\"Uno \\  \r\n  \n\t Ñandú\"\"\"", "Uno Ñandú"},
        {"\"\"\"a\\\n\xC2\xA0\xE3\x80\x80ñ\"\"\"", "añ"},     // blanks outside ASCII trimmed too
        {"\"\"\"a\\\\\nÉ\"\"\"", "a\\\nÉ"},                  // an escaped backslash ends no line
        {"\'\'\'a\\\nÉ\'\'\'", "a\\\nÉ"},                       // a literal text has no escapes
        {"\"\"\"\\\n€ y ⊕\"\"\"", "€ y ⊕"},                       // outside the ranges: as before
        {"\"\"\"\\\n\xE3\x81\x82 \xEF\xBB\x88\"\"\"", "\xE3\x81\x82 \xEF\xBB\x88"},  // U+3042, U+FEC8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // The statement goes before kBase because after it the key would belong to the step.
        EXPECT_EQ(MustParse("enunciado = " + c.statement + "\n" + kBase).statement, c.read);
    }
    // Right after a backslash such a character is an unknown escape, refused
    // at its place as any other.
    EXPECT_EQ(ParseError("enunciado = \"\"\"año \\ñ\"\"\"\n" + kBase),
              "ej.toml:1:21: sintaxis TOML no válida: secuencia de escape desconocida en un texto");
    // Blanks after a backslash that does not end its line: refused there.
    EXPECT_EQ(ParseError("enunciado = \"\"\"a \\ τ\"\"\"\n" + kBase).substr(0, 40),
              "ej.toml:1:20: sintaxis TOML no válida: ");
    // Where no text may start the parser reads on as a value: refused there.
    for (const char* value : {"2\"año\"", "x'ñ'", "[1 \"Ñ\"]", "2\"\xEF\xBB\x88\"", "2\"\xE3\x81\x82\"", "2.\"Ñ\"", "-2\"a{'{É{'"}) {
        // In these values a quote follows something that already began another value or stands
        // where no text can open. A scan that took the quote for the start of a text would lose
        // track of what is inside and outside.
        SCOPED_TRACE(value);
        // Only the line is checked: what matters is a refusal on the first line, and the column
        // and wording depend on how far the parser gets with each value.
        EXPECT_TRUE(ParseError(std::string("titulo = ") + value + "\n" + kBase).starts_with("ej.toml:1:"));
    }
    // A quoted key after a dot is a text: its name reads as written.
    EXPECT_TRUE(ParseError("planta.\"año\" = 1\n" + kBase).starts_with("ej.toml:1:8: clave desconocida 'año' en "));
    // Positions on later lines do not move.
    EXPECT_EQ(ParseError("enunciado = \"\"\"\\\nÉl\"\"\"\n" + kBase + "[planta]\nruido = 11\n").substr(0, 13),
              "ej.toml:10:9:");
}

TEST(ExerciseReader, CommaLocaleDoesNotChangeTheFile) {
    // A named object, so it lives until the test ends; an unnamed temporary would be destroyed at
    // the end of this statement.
    const test::DecimalSeparatorScope comma(",");
    // TOML numbers always use the point; so do the messages that quote them.
    EXPECT_EQ(MustParse(kBase + "[sintonia]\nkp = 2.5\n").tuning.kp, 2.5);
    // The message repeats 10.5 with a point, as the teacher has to write it, even though the
    // program shows commas elsewhere.
    EXPECT_EQ(ParseError(kBase + "[planta]\nruido = 10.5\n"),
              "ej.toml:8:9: planta.ruido = 10.5 está fuera de rango (0 a 10)");
}

// Goes from paths that are no file at all to files just over and exactly at the size limit. One
// Exercise serves every call, and the check at the end shows that none of the refusals filled it.
TEST(ExerciseReader, FileErrors) {
    // The process number keeps two runs at the same time from sharing files or deleting each
    // other's folder.
    const fs::path dir = fs::temp_directory_path() / ("corvelan_exercise_" + std::to_string(test::ProcessId()));
    fs::create_directories(dir);
    Exercise ex;
    std::string error;

    // Each path that is not a readable exercise says what it is instead, at
    // once: a pipe nobody writes to must not block the reader.
    std::ofstream(dir / "plain.toml") << kBase;
    struct Refused {
        fs::path path;
        std::string error;
    };
    // A vector, since each platform adds its own cases before the common loop. The expected texts
    // start with the path as given, except for the empty path, which has nothing to show.
    std::vector<Refused> refused = {
        {dir / "no_existe.toml", (dir / "no_existe.toml").string() + ": el archivo no existe"},
        {dir, dir.string() + ": es una carpeta, no un archivo de ejercicio"},
        {"", "no se ha indicado ningún archivo de ejercicio (la ruta está vacía)"},
    };
#ifdef _WIN32
    // No FIFO on Windows, and no symbolic link without a privilege (none at
    // all under Wine): a device's reserved name is what would block there.
    const std::string reserved = ": es un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, "
                                 "COM1…COM9, LPT1…LPT9) y no se puede leer como ejercicio";
    // No such file is created: the name alone decides. The three cases show that the folder, the
    // extension and upper or lower case make no difference.
    refused.push_back({dir / "nul.toml", (dir / "nul.toml").string() + reserved});
    refused.push_back({"CON", "CON" + reserved});
    refused.push_back({dir / "Com1.txt", (dir / "Com1.txt").string() + reserved});
#else
    // gone.toml is never created, so the link exists and its target does not. The message has to
    // tell this apart from a path that is not there.
    fs::create_symlink(dir / "gone.toml", dir / "dangling.toml");
    // Each link points to the other, so following them never reaches a file. A link can be made
    // before its target exists, which is what allows the pair.
    fs::create_symlink(dir / "loop_b.toml", dir / "loop_a.toml");
    fs::create_symlink(dir / "loop_a.toml", dir / "loop_b.toml");
    // ASSERT, because without the pipe its case would report a path that does not exist.
    ASSERT_EQ(::mkfifo((dir / "pipe.toml").c_str(), 0600), 0);
    const std::string notAFile =
        ": no es un archivo normal (una tubería, un dispositivo o un socket no se pueden leer como ejercicio)";
    refused.push_back({dir / "dangling.toml", (dir / "dangling.toml").string() + ": es un enlace a un archivo que no existe"});
    refused.push_back({dir / "loop_a.toml", (dir / "loop_a.toml").string() + ": los enlaces de la ruta forman un bucle"});
    // plain.toml is a valid exercise, used here as if it were a folder: the fault is in the middle
    // of the path, not in its last name.
    refused.push_back({dir / "plain.toml" / "x.toml",
                       (dir / "plain.toml" / "x.toml").string() + ": una parte de la ruta no es una carpeta"});
    // Opening a pipe for reading normally waits until someone opens it for writing, so the kind of
    // file must be known before the open. Otherwise the test would hang here instead of failing.
    refused.push_back({dir / "pipe.toml", (dir / "pipe.toml").string() + notAFile});
    // This device delivers zeros without end, so waiting for the end of the file would never
    // finish.
    refused.push_back({"/dev/zero", "/dev/zero" + notAFile});
#endif
    for (const auto& r : refused) {
        EXPECT_FALSE(LoadExerciseFile(r.path, ex, error)) << r.path;
        EXPECT_EQ(error, r.error);
    }

    const fs::path big = dir / "grande.toml";
    {
        // The braces close the stream, and so write out its buffer, before the file is loaded.
        std::ofstream out(big, std::ios::binary);
        // kBase plus a comment of kMaxFileBytes signs: over the limit by the length of kBase. The
        // content is valid TOML, so size is the only reason to refuse it.
        out << kBase << std::string(kMaxFileBytes, '#');
    }
    EXPECT_FALSE(LoadExerciseFile(big, ex, error));
    EXPECT_EQ(error, big.string() + ": el archivo pasa de 1 MiB; un ejercicio cabe en mucho menos");

    // At the limit exactly it is read, and messages carry the path.
    {
        // trunc discards the earlier, longer content, so the size depends only on what is written
        // here.
        std::ofstream out(big, std::ios::binary | std::ios::trunc);
        // The 16 subtracted are the characters between kBase and the filling: 9 for "[planta]" and
        // its line break, 6 for "k = 1" and its own, and 1 for the sign that opens the comment.
        out << kBase << "[planta]\nk = 1\n#" << std::string(kMaxFileBytes - kBase.size() - 16, '#');
    }
    // Confirms that sum on disk. If kBase or the added lines change length without it, this fails
    // before the limit is judged.
    ASSERT_EQ(fs::file_size(big), kMaxFileBytes);
    EXPECT_FALSE(LoadExerciseFile(big, ex, error));
    EXPECT_EQ(error, big.string() + ":8:5: planta.k = 1 está fuera de rango (0.001 a 0.065)");
    EXPECT_TRUE(ex.steps.empty());
    // Deletes links as links and does not follow them, so the loop and the dangling one are no
    // obstacle.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corvelan::exercise
