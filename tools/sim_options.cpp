/*
 * Reads the command line into SimOptions. ChooseLanguage must run first: it takes --lang out of
 * the arguments, since the option table does not know it, and sets the language the refusals are
 * written in. ParseSimOptions then has ReadLine look the options up in kOptions, whose entries
 * read and store their own value in a shared Reading, and CheckTogether judges combinations once
 * the whole line is in. A fault is thrown as a Refusal and caught at these two entry points, which
 * turn it into a false return with one line of text.
 */
#include "sim_options.h"
#include "sim_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "control/plant.h"
#include "control/relay.h"
#include "control/tuning.h"
#include "core/formats.h"
#include "core/looprate.h"
#include "core/text.h"
#include "exercise/exercise.h"
#include "texts/language.h"

namespace corvelan::sim {
namespace {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// T=V: seconds, and a set point in percent or manual|auto.
SimEvent ReadEvent(const Value& v, SimEvent::Kind kind) {
    // The first '=' splits the text: 2.5=40 gives a time of 2.5 s and a set point of 40. Refuse
    // does not return, and the code below relies on that: without an '=' there would be no
    // position to cut at.
    const auto eq = v.text.find('=');
    if (eq == std::string::npos) v.Refuse(texts::Tx("se esperaba T=V"));
    SimEvent ev;
    ev.kind = kind;
    if (!ParseFloat(v.text.substr(0, eq), ev.timeS, ".") || ev.timeS < 0 || ev.timeS > 1e6) {
        v.Refuse(texts::Tx("el tiempo debe ser un número de segundos, de 0 a 1000000"));
    }
    const std::string rhs = v.text.substr(eq + 1);
    if (kind == SimEvent::Kind::Setpoint) {
        if (!ParseFloat(rhs, ev.value, ".")) v.Refuse(texts::Tx("el set point no es un número"));
        if (ev.value < 0 || ev.value > 100) v.Refuse(texts::Tx("set point fuera de rango (0 a 100)"));
    } else if (kind == SimEvent::Kind::Load) {
        if (!ParseFloat(rhs, ev.value, ".")) v.Refuse(texts::Tx("la carga no es un número"));
        if (ev.value < -TPlant::MaxLoad || ev.value > TPlant::MaxLoad) v.Refuse(texts::Tx("carga fuera de rango (-100 a 100)"));
    } else if (rhs == "manual" || rhs == "auto" || rhs == "automatico" || rhs == "automático") {
        // An exercise file's words are taken too.
        ev.autoMode = rhs != "manual";
    } else {
        v.Refuse(texts::Tx("el modo debe ser manual o auto (o automatico)"));
    }
    return ev;
}

// Keeps the event and its text at the same index of the two lists, so one must not grow without
// the other.
void AddEvent(Reading& r, const Value& v, SimEvent::Kind kind) {
    r.o.events.push_back(ReadEvent(v, kind));
    r.o.eventTexts.push_back(v.text);
}

// The typed text is kept under the option's name beside the number read from it. One gain or time
// on the line is enough to set tuningGiven, and ApplyExercise then leaves out the whole tuning of
// the file.
void SetGain(Reading& r, const Value& v, double& gain) {
    gain = v.Number();
    r.gainTexts[v.option] = v.text;
    r.o.tuningGiven = true;
}


void SetTime(Reading& r, const Value& v, std::uint32_t& ms) {
    ms = v.Milliseconds(INT32_MAX);
    r.o.tuningGiven = true;
}

// A flag takes no value; the others take one each time they are given, and
// only a repeatable option may be given more than once.
enum class Arity { Flag, Once, Repeatable };

// One row of the option table. set is a plain function pointer, so the entries' lambdas can't
// capture anything and reach the options through r alone.
struct Entry {
    const char* name;
    Arity arity;
    // Any value but Allowed makes ReadLine note the option as one that clashes with --exercise.
    WithExercise withExercise;
    void (*set)(Reading& r, const Value& v);  // reads the value and stores it
};

using enum Arity;
using enum WithExercise;

// Every option of the line, one entry each. An entry refuses a bad value
// itself, through Value; rules over several options are in CheckTogether.
const Entry kOptions[] = {
    {"--seconds", Once, SetByFile,
     [](Reading& r, const Value& v) {
         const double x = v.Number();
         if (x <= 0 || x > 1e6) v.Refuse(texts::Tx("fuera de rango (0 < S <= 1000000)"));
         // A positive time can still round to no cycles, which the range test lets through; asking
         // RunTicks keeps this check on the same rounding as the cycle count.
         if (RunTicks(x) == 0) {
             v.Refuse(texts::Fill(texts::Tx("no hay ningún ciclo que correr (un ciclo dura %1 ms; S se redondea a 0 "
                                            "ciclos)"),
                                  {std::to_string(LoopInterval)}));
         }
         r.o.seconds = x;
     }},
    {"--kp", Once, Allowed, [](Reading& r, const Value& v) { SetGain(r, v, r.o.kp); }},
    {"--ti", Once, Allowed, [](Reading& r, const Value& v) { SetTime(r, v, r.o.tiMs); }},
    {"--td", Once, Allowed, [](Reading& r, const Value& v) { SetTime(r, v, r.o.tdMs); }},
    {"--ki", Once, Allowed, [](Reading& r, const Value& v) { SetGain(r, v, r.o.ki.emplace()); }},
    {"--kd", Once, Allowed, [](Reading& r, const Value& v) { SetGain(r, v, r.o.kd.emplace()); }},
    // The range the window's time-constant buttons move K in.
    {"--plant-k", Once, SetByFile, [](Reading& r, const Value& v) { r.o.plantK = v.NumberIn(TPlant::MinK, TPlant::MaxK); }},
    {"--noise", Once, SetByFile, [](Reading& r, const Value& v) { r.o.noise = v.NumberIn(0, 10); }},
    {"--seed", Once, Allowed,
     [](Reading& r, const Value& v) {
         // The whole 64-bit range, so digits only.
         bool digits = !v.text.empty();
         // A sign, a point or a blank makes digits false, and an empty text starts out false.
         for (char c : v.text) digits = digits && c >= '0' && c <= '9';
         // The largest 64-bit number has 20 digits, so longer texts, also those padded with zeros,
         // are refused here.
         if (!digits || v.text.size() > 20) v.Refuse(texts::Tx("no es un número entero no negativo"));
         std::uint64_t seed = 0;
         for (char c : v.text) {
             const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
             // Tests before multiplying, since unsigned overflow would wrap unnoticed. With seed
             // 1844674407370955161, a last digit 5 gives the limit 1844674407370955161 and passes;
             // a 6 gives 1844674407370955160 and is refused.
             if (seed > (UINT64_MAX - d) / 10) v.Refuse(texts::Tx("fuera de rango (0 a 18446744073709551615)"));
             seed = seed * 10 + d;
         }
         r.o.seed = seed;
         // Tells a seed typed on the line from the default, so ApplyExercise does not put the
         // file's in its place.
         r.o.seedGiven = true;
     }},
    {"--dead-time", Once, SetByFile, [](Reading& r, const Value& v) { r.o.deadTimeMs = v.Milliseconds(5000); }},
    {"--stages", Once, SetByFile,
     [](Reading& r, const Value& v) {
         r.o.stages = v.IntegerIn(1, TPlant::MaxStages, texts::Fill(texts::Tx("%1 a %2"), {"1", "4"}));
     }},
    {"--plant-gain", Once, SetByFile,
     [](Reading& r, const Value& v) { r.o.plantGain = v.NumberIn(TPlant::MinGain, TPlant::MaxGain); }},
    {"--meas-noise", Once, SetByFile,
     [](Reading& r, const Value& v) { r.o.measNoise = v.NumberIn(0, TPlant::MaxMeasNoise); }},
    {"--no-limit", Flag, SetByFile, [](Reading& r, const Value&) { r.o.noLimit = true; }},
    {"--manual", Flag, SetByFile, [](Reading& r, const Value&) { r.o.manual = true; }},
    {"--step", Repeatable, SetByFile, [](Reading& r, const Value& v) { AddEvent(r, v, SimEvent::Kind::Setpoint); }},
    {"--mode", Repeatable, SetByFile, [](Reading& r, const Value& v) { AddEvent(r, v, SimEvent::Kind::Mode); }},
    {"--load", Repeatable, SetByFile, [](Reading& r, const Value& v) { AddEvent(r, v, SimEvent::Kind::Load); }},
    // The controller's form. An exercise file sets it in [controlador]; given
    // with --exercise, each changes the file's key unless the file locks it.
    {"--d-on", Once, Allowed,
     [](Reading& r, const Value& v) {
         // Stores the value twice: in formGiven, where it marks the key as given and can be laid
         // over an exercise's form, and through the dereferenced assignment in controller, which
         // serves a run without a file. The other form options follow the same pattern.
         r.o.controller.DOn = *(r.o.formGiven.dOn = v.FormOf(kDerivativeOnWords));
     }},
    {"--d-filter", Once, Allowed,
     [](Reading& r, const Value& v) {
         r.o.controller.FilterMs = *(r.o.formGiven.filterMs = v.Milliseconds(std::int32_t{MaxPidTimeMs}));
     }},
    {"--sp-weight", Once, Allowed,
     [](Reading& r, const Value& v) { r.o.controller.SpWeight = *(r.o.formGiven.spWeight = v.NumberIn(0, 1)); }},
    {"--antiwindup", Once, Allowed,
     [](Reading& r, const Value& v) {
         r.o.controller.Windup = *(r.o.formGiven.windup = v.FormOf(kAntiWindupWords));
     }},
    {"--tracking", Once, Allowed,
     [](Reading& r, const Value& v) {
         r.o.controller.TrackingMs = *(r.o.formGiven.trackingMs = v.Milliseconds(std::int32_t{MaxPidTimeMs}));
         r.trackingText = v.text;
     }},
    {"--bumpless", Flag, Allowed,
     [](Reading& r, const Value&) { r.o.controller.Bumpless = *(r.o.formGiven.bumpless = true); }},
    {"--every", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.every = static_cast<std::uint64_t>(v.IntegerIn(1, INT32_MAX, texts::Fill(texts::Tx("%1 a %2"), {"1", "2147483647"})));
     }},
    {"--realtime", Flag, NotItsRun, [](Reading& r, const Value&) { r.o.realtime = true; }},
    {"--metrics", Flag, Allowed, [](Reading& r, const Value&) { r.o.metrics = true; }},
    {"--relay", Flag, NotItsRun, [](Reading& r, const Value&) { r.o.relay = true; }},
    {"--relay-d", Once, Allowed,
     [](Reading& r, const Value& v) {
         r.o.relayD = v.Number();
         // Written as a negated range so that a NaN, for which both comparisons are false, would
         // be refused too.
         if (!(r.o.relayD > 0 && r.o.relayD <= 100)) v.Refuse(texts::Tx("fuera de rango (0 < D <= 100)"));
         // Remembers which relay option was given; with both on the line the later one stays.
         r.relayParameter = v.option;
     }},
    {"--relay-h", Once, Allowed,
     [](Reading& r, const Value& v) {
         r.o.relayH = v.Number();
         if (!(r.o.relayH >= 0 && r.o.relayH < 100)) v.Refuse(texts::Tx("fuera de rango (0 <= H < 100)"));
         r.relayParameter = v.option;
     }},
    {"--exercise", Once, Allowed, [](Reading& r, const Value& v) { r.o.exercise = v.text; }},
    {"--identify", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         if (v.text == "step") {
             r.o.identify = SimOptions::Identify::Step;
         } else if (v.text == "relay") {
             r.o.identify = SimOptions::Identify::Relay;
         } else {
             v.Refuse(texts::Tx("debe ser step o relay"));
         }
     }},
    {"--fit-stages", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         if (v.text == "auto") {
             // 0 stands for auto; the digit 0 itself is refused below, so it can't be typed.
             r.o.fitStages = 0;
             return;
         }
         std::int32_t n = 0;
         if (!ParseInt32(v.text, n) || n < 1 || n > 4) v.Refuse(texts::Tx("debe ser auto o de 1 a 4"));
         r.o.fitStages = n;
     }},
    {"--rules", Flag, NotItsRun, [](Reading& r, const Value&) { r.o.rules = true; }},
    {"--model", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         // G,T_MS,L_MS: three numbers, '.' for the decimals.
         const auto c1 = v.text.find(',');
         // A missing first comma carries npos over to c2, so the test below needs to look at c2
         // alone.
         const auto c2 = c1 == std::string::npos ? c1 : v.text.find(',', c1 + 1);
         double g = 0, t = 0, l = 0;
         // For 2,1500,300 the commas are at 1 and 6: g reads 2, t the 6 - 1 - 1 = 4 characters
         // 1500, and l 300. The comma tests come first because || stops there, so the pieces are
         // cut at commas that exist. A third comma is refused.
         if (c2 == std::string::npos || v.text.find(',', c2 + 1) != std::string::npos ||
             !ParseFloat(v.text.substr(0, c1), g, ".") || !ParseFloat(v.text.substr(c1 + 1, c2 - c1 - 1), t, ".") ||
             !ParseFloat(v.text.substr(c2 + 1), l, ".")) {
             v.Refuse(texts::Tx("se esperaba G,T_MS,L_MS (tres números)"));
         }
         if (!(g > 0)) v.Refuse(texts::Tx("la ganancia G debe ser mayor que 0"));
         if (!(t > 0)) v.Refuse(texts::Tx("la constante de tiempo T_MS debe ser mayor que 0"));
         if (!(l >= 0)) v.Refuse(texts::Tx("el tiempo muerto L_MS debe ser 0 o más"));
         r.o.modelGain = g;
         r.o.modelTMs = t;
         r.o.modelLMs = l;
     }},
    {"--ku", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.ku = v.Number();
         if (!(*r.o.ku > 0)) v.Refuse(texts::Tx("fuera de rango (mayor que 0)"));
     }},
    {"--pu", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.puMs = v.Number();
         if (!(*r.o.puMs > 0)) v.Refuse(texts::Tx("fuera de rango (mayor que 0 ms)"));
     }},
    {"--tau-c", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.tauCMs = v.Number();
         if (!(*r.o.tauCMs >= 0)) v.Refuse(texts::Tx("fuera de rango (0 ms o más)"));
     }},
    {"--lambda", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.lambdaMs = v.Number();
         if (!(*r.o.lambdaMs >= 0)) v.Refuse(texts::Tx("fuera de rango (0 ms o más)"));
     }},
    // With --exercise, the file's plant (the student's, when hidden), form and tuning.
    {"--margins", Flag, Allowed, [](Reading& r, const Value&) { r.o.margins = true; }},
    // A student's plant of a hidden exercise, and grading a class.
    {"--student", Once, Allowed,
     [](Reading& r, const Value& v) {
         // Blanks are cut before the check and the trimmed form is stored, so ' a1 ' and 'a1' name
         // the same student.
         const std::string id(TrimBlanks(v.text));
         if (const std::optional<std::string> fault = exercise::StudentFault(id)) v.Refuse(*fault);
         r.o.student = id;
     }},
    {"--reveal", Flag, Allowed, [](Reading& r, const Value&) { r.o.reveal = true; }},
    {"--grade", Once, Allowed, [](Reading& r, const Value& v) { r.o.grade = v.text; }},
    {"--table", Flag, Allowed, [](Reading& r, const Value&) { r.o.table = true; }},
    {"--roster", Once, Allowed, [](Reading& r, const Value& v) { r.o.roster = v.text; }},
    {"--check", Flag, Allowed, [](Reading& r, const Value&) { r.o.check = true; }},
    {"--device", Once, Allowed, [](Reading& r, const Value& v) { r.o.device = v.text; }},
};

const Entry* FindOption(const std::string& name) {
    for (const Entry& e : kOptions) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

// "--step, --mode y --load", from the table.
std::string RepeatableNames() {
    std::vector<std::string> names;
    for (const Entry& e : kOptions) {
        if (e.arity == Repeatable) names.emplace_back(e.name);
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With three names the separators are none, a comma and the translated " y "; a lone name
        // gets none, as i == 0 is tested first.
        list += (i == 0 ? "" : i + 1 == names.size() ? texts::Tx(" y ") : ", ") + names[i];
    }
    return list;
}

// Reads the line option by option, in its order, so that its first fault is
// the one reported. An argument that is not an option's whole name ("--kp=3",
// "-abc", "--") is unknown; an option's value is the next argument, whatever
// it looks like.
void ReadLine(const std::vector<std::string>& args, Reading& r) {
    const std::string* unknown = nullptr;  // the first, refused when the next option arrives
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Entry* e = FindOption(args[i]);
        if (e == nullptr) {
            if (unknown == nullptr) unknown = &args[i];
            continue;
        }
        if (unknown != nullptr) Refuse(texts::Tx("opción"), *unknown, texts::Tx("opción desconocida"));
        // The insert runs before arity is looked at, so given ends up holding the flags and the
        // repeatable options as well.
        if (!r.given.insert(e->name).second && e->arity != Repeatable) {
            Refuse(texts::Tx("opción"), e->name, texts::Fill(texts::Tx("dada dos veces (solo se pueden repetir %1)"), {RepeatableNames()}));
        }
        // The clash is noted and not refused, because --exercise may come later on the line. The
        // first such option is kept.
        if (r.exerciseConflict.empty() && e->withExercise != Allowed) {
            r.exerciseConflict = e->name;
            r.exerciseConflictKind = e->withExercise;
        }
        if (e->arity == Flag) {
            e->set(r, Value{e->name, ""});
            continue;
        }
        if (i + 1 == args.size()) Refuse(e->name, "", texts::Tx("falta el valor"));
        // ++i consumes the value, so the loop does not look it up as an option.
        e->set(r, Value{e->name, args[++i]});
    }
    if (unknown != nullptr) Refuse(texts::Tx("opción"), *unknown, texts::Tx("opción desconocida"));
}

}  // namespace

std::uint64_t RunTicks(double seconds) noexcept { return TicksIn(seconds, LoopFreq); }

// One is added to the cycles that fit before the event, so an event at time 0 gets tick 1, not 0.
std::uint64_t EventTick(double timeS) noexcept { return TicksIn(timeS, LoopFreq) + 1; }

// Built from the table, so a new entry shows up by itself. --help, -h and --lang are handled
// outside the table and are not in the list.
std::vector<std::string> SimOptionNames() {
    std::vector<std::string> names;
    for (const Entry& e : kOptions) names.emplace_back(e.name);
    return names;
}

// Handles --lang wherever it stands and hands the other arguments back in args in their order,
// also when it returns false. With several valid values the last one wins.
bool ChooseLanguage(std::vector<std::string>& args, const char* languageVar, const char* lcMessages,
                    std::string& error) {
    // The environment's choice comes first, so refusals have a language even without --lang.
    texts::SetLanguage(texts::LanguageFromEnvironment(languageVar, lcMessages));
    std::optional<std::string> bad;
    bool missing = false;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--lang") {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 == args.size()) {
            missing = true;
            continue;
        }
        if (const std::optional<texts::Language> given = texts::ParseLanguage(args[++i])) {
            texts::SetLanguage(*given);
        } else if (!bad) {
            // Kept for later instead of refused at once: with --lang xx --lang en the line about
            // xx comes out in English.
            bad = args[i];
        }
    }
    args = std::move(rest);
    // Help wins over a bad value here too.
    if (std::any_of(args.begin(), args.end(), IsHelp)) return true;
    try {
        if (bad) Refuse("--lang", *bad, texts::Tx("debe ser es o en"));
        if (missing) Refuse("--lang", "", texts::Tx("falta el valor"));
    } catch (const Refusal& refusal) {
        error = refusal.line;
        return false;
    }
    return true;
}

// out is written on success or for help and left alone on a fault; error is written on a fault
// alone.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
    // Help wins over everything else on the line, also over bad input.
    if (std::any_of(args.begin(), args.end(), IsHelp)) {
        // Starts from defaults, so nothing else on the line shows beside help.
        out = SimOptions{};
        out.help = true;
        return true;
    }
    Reading r;
    try {
        ReadLine(args, r);
        // Needs the complete Reading: options may come in any order, so a rule over two of them
        // can't be judged while reading.
        CheckTogether(r);
    } catch (const Refusal& refusal) {
        error = refusal.line;
        return false;
    }
    out = std::move(r.o);
    return true;
}

}  // namespace corvelan::sim
