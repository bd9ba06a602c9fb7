#include "sim_options.h"

#include <CLI/CLI.hpp>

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

namespace corvelan::sim {
namespace {

// How a fault of the line leaves the parser: its whole message.
struct Refusal {
    std::string line;
};

[[noreturn]] void Refuse(const std::string& option, const std::string& value, const std::string& why) {
    throw Refusal{"corvelan-sim: " + option + " '" + value + "': " + why};
}

// A fault of the options together rather than of one value.
[[noreturn]] void RefuseOption(const std::string& option, const std::string& why) {
    throw Refusal{"corvelan-sim: " + option + ": " + why};
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// One option's value as given (empty for a flag), and the readings an entry
// makes of it; each refuses the value with the option's own line.
struct Value {
    std::string option, text;

    [[noreturn]] void Refuse(const std::string& why) const { sim::Refuse(option, text, why); }
    // Numbers on the command line always use '.', whatever the locale; the
    // whole text must be the number.
    double Number() const {
        double x = 0;
        if (!ParseFloat(text, x, ".")) Refuse("not a number");
        return x;
    }
    double NumberIn(double lo, double hi) const {
        const double x = Number();
        if (x < lo || x > hi) Refuse("out of range (" + ShortestDouble(lo) + " to " + ShortestDouble(hi) + ")");
        return x;
    }
    std::int32_t Integer() const {
        std::int32_t n = 0;
        if (!ParseInt32(text, n)) Refuse("not an integer");
        return n;
    }
    std::uint32_t Milliseconds(std::int32_t hi) const {
        const std::int32_t n = Integer();
        if (n < 0 || n > hi) Refuse("out of range (0 to " + std::to_string(hi) + " ms)");
        return static_cast<std::uint32_t>(n);
    }
};

// What --exercise makes of an option: one it takes, one the file sets, or
// one of a run the file's goals are not checked on.
enum class WithExercise { Allowed, SetByFile, NotItsRun };

// The line as read so far: the options, and what the checks of the options
// together need to know of how they were given.
struct Reading {
    SimOptions o;
    std::set<std::string> given;
    std::map<std::string, std::string> gainTexts = {{"--kp", "8"}};  // as given, for messages
    std::string relayParameter;  // the last --relay-d or --relay-h given
    std::string trackingText;    // --tracking as given, for its refusal
    std::string exerciseConflict;  // the first option given that --exercise refuses
    WithExercise exerciseConflictKind = WithExercise::Allowed;
};

// T=V: seconds, and a set point in percent or manual|auto.
SimEvent ReadEvent(const Value& v, SimEvent::Kind kind) {
    const auto eq = v.text.find('=');
    if (eq == std::string::npos) v.Refuse("expected T=V");
    SimEvent ev;
    ev.kind = kind;
    if (!ParseFloat(v.text.substr(0, eq), ev.timeS, ".") || ev.timeS < 0 || ev.timeS > 1e6) {
        v.Refuse("time must be a number of seconds, 0 to 1000000");
    }
    const std::string rhs = v.text.substr(eq + 1);
    if (kind == SimEvent::Kind::Setpoint) {
        if (!ParseFloat(rhs, ev.value, ".")) v.Refuse("set point is not a number");
        if (ev.value < 0 || ev.value > 100) v.Refuse("set point out of range (0 to 100)");
    } else if (kind == SimEvent::Kind::Load) {
        if (!ParseFloat(rhs, ev.value, ".")) v.Refuse("load is not a number");
        if (ev.value < -TPlant::MaxLoad || ev.value > TPlant::MaxLoad) v.Refuse("load out of range (-100 to 100)");
    } else if (rhs == "manual" || rhs == "auto" || rhs == "automatico" || rhs == "automático") {
        // An exercise file's words are taken too.
        ev.autoMode = rhs != "manual";
    } else {
        v.Refuse("mode must be manual or auto (or automatico)");
    }
    return ev;
}

void AddEvent(Reading& r, const Value& v, SimEvent::Kind kind) {
    r.o.events.push_back(ReadEvent(v, kind));
    r.o.eventTexts.push_back(v.text);
}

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

struct Entry {
    const char* name;
    Arity arity;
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
         if (x <= 0 || x > 1e6) v.Refuse("out of range (0 < S <= 1000000)");
         if (RunTicks(x) == 0) {
             v.Refuse("no tick to run (a tick is " + std::to_string(LoopInterval) + " ms; S rounds to 0 ticks)");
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
         for (char c : v.text) digits = digits && c >= '0' && c <= '9';
         if (!digits || v.text.size() > 20) v.Refuse("not a non-negative integer");
         std::uint64_t seed = 0;
         for (char c : v.text) {
             const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
             if (seed > (UINT64_MAX - d) / 10) v.Refuse("out of range");
             seed = seed * 10 + d;
         }
         r.o.seed = seed;
         r.o.seedGiven = true;
     }},
    {"--dead-time", Once, SetByFile, [](Reading& r, const Value& v) { r.o.deadTimeMs = v.Milliseconds(5000); }},
    {"--stages", Once, SetByFile,
     [](Reading& r, const Value& v) {
         const std::int32_t n = v.Integer();
         if (n < 1 || n > TPlant::MaxStages) v.Refuse("out of range (1 to 4)");
         r.o.stages = n;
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
    // The controller's form. An exercise file sets it in [controlador].
    {"--d-on", Once, SetByFile,
     [](Reading& r, const Value& v) {
         if (v.text == "error") {
             r.o.controller.DOn = DerivativeOn::Error;
         } else if (v.text == "pv") {
             r.o.controller.DOn = DerivativeOn::Measurement;
         } else {
             v.Refuse("must be error or pv");
         }
     }},
    {"--d-filter", Once, SetByFile,
     [](Reading& r, const Value& v) { r.o.controller.FilterMs = v.Milliseconds(std::int32_t{MaxPidTimeMs}); }},
    {"--sp-weight", Once, SetByFile, [](Reading& r, const Value& v) { r.o.controller.SpWeight = v.NumberIn(0, 1); }},
    {"--antiwindup", Once, SetByFile,
     [](Reading& r, const Value& v) {
         if (v.text == "none") {
             r.o.controller.Windup = AntiWindup::None;
         } else if (v.text == "conditional") {
             r.o.controller.Windup = AntiWindup::Conditional;
         } else if (v.text == "backcalc") {
             r.o.controller.Windup = AntiWindup::BackCalculation;
         } else {
             v.Refuse("must be none, conditional or backcalc");
         }
     }},
    {"--tracking", Once, SetByFile,
     [](Reading& r, const Value& v) {
         r.o.controller.TrackingMs = v.Milliseconds(std::int32_t{MaxPidTimeMs});
         r.trackingText = v.text;
     }},
    {"--bumpless", Flag, SetByFile, [](Reading& r, const Value&) { r.o.controller.Bumpless = true; }},
    {"--every", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         const std::int32_t n = v.Integer();
         if (n < 1) v.Refuse("out of range (at least 1)");
         r.o.every = static_cast<std::uint64_t>(n);
     }},
    {"--realtime", Flag, NotItsRun, [](Reading& r, const Value&) { r.o.realtime = true; }},
    {"--metrics", Flag, Allowed, [](Reading& r, const Value&) { r.o.metrics = true; }},
    {"--relay", Flag, NotItsRun, [](Reading& r, const Value&) { r.o.relay = true; }},
    {"--relay-d", Once, Allowed,
     [](Reading& r, const Value& v) {
         r.o.relayD = v.Number();
         if (!(r.o.relayD > 0 && r.o.relayD <= 100)) v.Refuse("out of range (0 < D <= 100)");
         r.relayParameter = v.option;
     }},
    {"--relay-h", Once, Allowed,
     [](Reading& r, const Value& v) {
         r.o.relayH = v.Number();
         if (!(r.o.relayH >= 0 && r.o.relayH < 100)) v.Refuse("out of range (0 <= H < 100)");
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
             v.Refuse("must be step or relay");
         }
     }},
    {"--rules", Flag, NotItsRun, [](Reading& r, const Value&) { r.o.rules = true; }},
    {"--model", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         // G,T_MS,L_MS: three numbers, '.' for the decimals.
         const auto c1 = v.text.find(',');
         const auto c2 = c1 == std::string::npos ? c1 : v.text.find(',', c1 + 1);
         double g = 0, t = 0, l = 0;
         if (c2 == std::string::npos || v.text.find(',', c2 + 1) != std::string::npos ||
             !ParseFloat(v.text.substr(0, c1), g, ".") || !ParseFloat(v.text.substr(c1 + 1, c2 - c1 - 1), t, ".") ||
             !ParseFloat(v.text.substr(c2 + 1), l, ".")) {
             v.Refuse("expected G,T_MS,L_MS (three numbers)");
         }
         if (!(g > 0)) v.Refuse("the gain G must be above 0");
         if (!(t > 0)) v.Refuse("the time constant T_MS must be above 0");
         if (!(l >= 0)) v.Refuse("the dead time L_MS must be at least 0");
         r.o.modelGain = g;
         r.o.modelTMs = t;
         r.o.modelLMs = l;
     }},
    {"--ku", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.ku = v.Number();
         if (!(*r.o.ku > 0)) v.Refuse("out of range (above 0)");
     }},
    {"--pu", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.puMs = v.Number();
         if (!(*r.o.puMs > 0)) v.Refuse("out of range (above 0 ms)");
     }},
    {"--tau-c", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.tauCMs = v.Number();
         if (!(*r.o.tauCMs >= 0)) v.Refuse("out of range (at least 0 ms)");
     }},
    {"--lambda", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         r.o.lambdaMs = v.Number();
         if (!(*r.o.lambdaMs >= 0)) v.Refuse("out of range (at least 0 ms)");
     }},
    {"--margins", Flag, NotItsRun, [](Reading& r, const Value&) { r.o.margins = true; }},
    // A student's plant of a hidden exercise, and grading a class.
    {"--student", Once, Allowed,
     [](Reading& r, const Value& v) {
         const std::string id(TrimBlanks(v.text));
         if (const std::optional<std::string> fault = exercise::StudentFault(id)) v.Refuse(*fault);
         r.o.student = id;
     }},
    {"--reveal", Flag, Allowed, [](Reading& r, const Value&) { r.o.reveal = true; }},
    {"--grade", Once, Allowed, [](Reading& r, const Value& v) { r.o.grade = v.text; }},
    {"--table", Flag, Allowed, [](Reading& r, const Value&) { r.o.table = true; }},
};

const Entry* FindOption(const std::string& name) {
    for (const Entry& e : kOptions) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

// "--step and --mode", from the table.
std::string RepeatableNames() {
    std::vector<std::string> names;
    for (const Entry& e : kOptions) {
        if (e.arity == Repeatable) names.emplace_back(e.name);
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return list;
}

// Reads the line option by option, in its order, so that its first fault is
// the one reported.
void ReadLine(const std::vector<std::string>& args, Reading& r) {
    // CLI11 sees an option only where a whole argument is one of the names;
    // any other argument reaches it as a stand-in it cannot take apart (an
    // argv string holds no NUL), so "--kp=3", "-abc" and "--" stay unknown
    // options, as they always were. CLI11 takes the line reversed.
    std::vector<std::string> tokens;
    for (std::size_t i = args.size(); i-- > 0;) {
        tokens.push_back(FindOption(args[i]) ? args[i] : std::string(1, '\0') + std::to_string(i));
    }
    const auto original = [&](const std::string& token) {
        return token.starts_with('\0') ? args[std::stoul(token.substr(1))] : token;
    };

    CLI::App app;
    app.set_help_flag();  // ours: it wins over anything else on the line
    app.allow_extras();   // unknown arguments wait in remaining(), in order
    const auto refuseUnknown = [&] {
        if (!app.remaining().empty()) Refuse("option", original(app.remaining().front()), "unknown option");
    };
    const auto arrive = [&](const Entry& e) {
        refuseUnknown();  // one given before this option
        if (!r.given.insert(e.name).second && e.arity != Repeatable) {
            Refuse("option", e.name, "given twice (only " + RepeatableNames() + " may be repeated)");
        }
        if (r.exerciseConflict.empty() && e.withExercise != Allowed) {
            r.exerciseConflict = e.name;
            r.exerciseConflictKind = e.withExercise;
        }
    };
    for (const Entry& e : kOptions) {
        const auto read = [&](const std::string& token) {
            arrive(e);
            e.set(r, Value{e.name, original(token)});
        };
        CLI::Option* option = e.arity == Flag ? app.add_flag_callback(e.name, [read] { read(""); })
                                              : app.add_option_function<std::string>(e.name, read);
        // Each time it is given, not once at the end of the line.
        option->trigger_on_parse();
    }
    try {
        app.parse(tokens);
    } catch (const CLI::ArgumentMismatch&) {
        // Values are taken whatever they look like, so only the last argument
        // can lack one.
        arrive(*FindOption(args.back()));
        Refuse(args.back(), "", "missing value");
    } catch (const CLI::Error& e) {
        // Not expected with the table above; still one line and exit 2.
        throw Refusal{std::string("corvelan-sim: ") + e.what()};
    }
    refuseUnknown();
}

// The relay experiment's rules: it runs alone, without mode orders, around
// the set point its first tick asks for, which its swing must be able to
// cycle around.
void CheckRelay(const SimOptions& o, const std::string& name) {
    if (o.realtime) Refuse(name, "", "cannot be combined with --realtime");
    if (o.metrics) Refuse(name, "", "cannot be combined with --metrics");
    // The relay drives the plant whatever the mode says, so a mode order
    // would be silently ignored.
    const std::string modeWhy = "not with " + name +
                                " (the relay takes the controller's place in either mode; the window "
                                "starts it in automatic mode only)";
    if (o.manual) RefuseOption("--manual", modeWhy);
    // The simulator's own set point when no --step is given.
    double setPoint = 50;
    for (std::size_t i = 0; i < o.events.size(); ++i) {
        const SimEvent& ev = o.events[i];
        if (ev.kind == SimEvent::Kind::Mode) Refuse("--mode", o.eventTexts[i], modeWhy);
        // A load moves the level the cycle swings around, and the fit's model
        // has none.
        if (ev.kind == SimEvent::Kind::Load) {
            Refuse("--load", o.eventTexts[i], "not with " + name + " (a load would move the cycle the experiment measures)");
        }
        // The experiment takes its bias at its first tick; a later step would
        // move the set point away from it in mid-cycle.
        if (EventTick(ev.timeS) != 1) {
            Refuse("--step", o.eventTexts[i],
                   "not with " + name +
                       " after time 0 (the experiment cycles around the set point of its first tick: give the "
                       "step at time 0)");
        }
        setPoint = ev.value;  // steps on one tick: the last one given
    }
    if (const std::optional<std::string> why = RelayStartRefusal(o.relayD, o.relayH, setPoint)) {
        RefuseOption(name, *why);
    }
}

// The runs that print something else than the tick rows go alone: the
// relay, the identification, the rules and the margins (--metrics and
// --realtime with the relay are refused by CheckRelay, as they always were).
void CheckModes(const Reading& r) {
    const SimOptions& o = r.o;
    struct Mode {
        bool on;
        const char* name;
    };
    const Mode modes[] = {{o.relay, "--relay"},
                          {o.identify != SimOptions::Identify::None, "--identify"},
                          {o.rules, "--rules"},
                          {o.margins, "--margins"},
                          {o.metrics, "--metrics"},
                          {o.realtime, "--realtime"}};
    const Mode* first = nullptr;
    for (const Mode& m : modes) {
        if (!m.on) continue;
        if (first != nullptr) {
            const std::string why = std::string("cannot be combined with ") + m.name;
            // The relay's line as it always read.
            if (first->name == std::string("--relay")) Refuse(first->name, "", why);
            RefuseOption(first->name, why);
        }
        first = &m;
    }
    const bool modelGiven = o.modelGain.has_value();
    if (!o.rules) {
        for (const char* name : {"--model", "--ku", "--pu", "--tau-c", "--lambda"}) {
            if (r.given.contains(name)) RefuseOption(name, "given without --rules");
        }
    } else {
        // Nothing runs: any option of a run would be ignored without a word.
        for (const Entry& e : kOptions) {
            const std::string name = e.name;
            if (r.given.contains(name) && name != "--rules" && name != "--model" && name != "--ku" &&
                name != "--pu" && name != "--tau-c" && name != "--lambda") {
                RefuseOption(name, "not with --rules (the rules need only --model, --ku and --pu, --tau-c and "
                                   "--lambda; nothing runs)");
            }
        }
        if (o.ku.has_value() != o.puMs.has_value()) {
            RefuseOption(o.ku ? "--ku" : "--pu", o.ku ? "given without --pu (Ku and Pu come in pairs)"
                                                      : "given without --ku (Ku and Pu come in pairs)");
        }
        if (!modelGiven && !o.ku) RefuseOption("--rules", "needs --model G,T_MS,L_MS or --ku with --pu");
    }
    if (o.margins) {
        for (const char* name : {"--seconds", "--step", "--mode", "--load", "--manual", "--every", "--seed"}) {
            if (r.given.contains(name)) {
                RefuseOption(name, "not with --margins (nothing runs: the margins are those of the tuning on "
                                   "the plant)");
            }
        }
    }
    if (o.identify == SimOptions::Identify::Relay) CheckRelay(o, "--identify relay");
    if (o.identify == SimOptions::Identify::Step) {
        // The record starts at rest and the output follows the set point
        // alone: a step at time 0 would fill the dead-time line with the
        // stepped output, and a load or a mode order is not in the model.
        bool stepped = false;
        for (std::size_t i = 0; i < o.events.size(); ++i) {
            const SimEvent& ev = o.events[i];
            if (ev.kind == SimEvent::Kind::Mode) {
                Refuse("--mode", o.eventTexts[i], "not with --identify step (the step test runs in manual mode)");
            }
            if (ev.kind == SimEvent::Kind::Load) {
                Refuse("--load", o.eventTexts[i], "not with --identify step (the model has no load)");
            }
            if (EventTick(ev.timeS) == 1) {
                Refuse("--step", o.eventTexts[i],
                       "not with --identify step at time 0 (the record starts at rest, before the step: give "
                       "the step later)");
            }
            stepped = true;
        }
        if (!stepped) RefuseOption("--identify step", "needs a --step after time 0 (e.g. --step 1=50)");
    }
}

// The rules over several options, in the order their faults are reported.
// --student, --reveal, --grade and --table: what goes with what.
void CheckTeacher(const Reading& r) {
    const SimOptions& o = r.o;
    for (const char* name : {"--student", "--reveal", "--grade", "--table"}) {
        if (r.given.contains(name) && !o.exercise) {
            RefuseOption(name, "solo con --exercise (se refiere a los alumnos de un ejercicio)");
        }
    }
    if (o.grade) {
        if (o.student) {
            RefuseOption("--student", "no con --grade (cada fila del archivo de la clase nombra a su alumno)");
        }
        if (o.tuningGiven) {
            RefuseOption("--grade", "no con una sintonía en la línea (cada fila del archivo de la clase da la suya)");
        }
    }
    if (o.reveal) {
        if (!o.student && !o.grade) {
            RefuseOption("--reveal", "necesita --student ID (o --grade ARCHIVO, para toda la clase)");
        }
        for (const char* name : {"--table", "--metrics"}) {
            if (r.given.contains(name)) RefuseOption(name, "no con --reveal (--reveal muestra la planta y no corre)");
        }
        if (o.tuningGiven) RefuseOption("--reveal", "no con una sintonía (--reveal muestra la planta y no corre)");
    }
    if (o.table && o.metrics) RefuseOption("--table", "no con --metrics (la tabla es la de los objetivos)");
    if (o.grade && o.metrics) RefuseOption("--metrics", "no con --grade (--grade da los objetivos de cada alumno)");
}

void CheckTogether(const Reading& r) {
    const SimOptions& o = r.o;
    CheckTeacher(r);
    if (o.exercise && !r.exerciseConflict.empty()) {
        RefuseOption(r.exerciseConflict,
                     r.exerciseConflictKind == SetByFile
                         ? "not with --exercise (the exercise file sets the plant, the controller's form, the "
                           "run's length, its steps and its modes)"
                         : "not with --exercise (an exercise is checked on the deterministic run, every tick)");
    }
    if (o.ki.has_value() != o.kd.has_value()) {
        const bool hasKi = o.ki.has_value();
        Refuse(hasKi ? "--ki" : "--kd", ShortestDouble(hasKi ? *o.ki : *o.kd),
               hasKi ? "given without --kd (explicit gains come in pairs)"
                     : "given without --ki (explicit gains come in pairs)");
    }
    if (o.exercise && o.tuningGiven) {
        // A tuning on the line replaces the file's whole, so none of it comes
        // silently from the program's defaults.
        const char* missing = nullptr;
        if (!r.given.contains("--kp")) {
            missing = "--kp";
        } else if (!o.ki) {
            missing = !r.given.contains("--ti") ? "--ti" : !r.given.contains("--td") ? "--td" : nullptr;
        }
        if (missing != nullptr) {
            RefuseOption("--exercise",
                         std::string("a tuning given with it is whole: --kp with --ti and --td (derived, as "
                                     "with \"Auto\"), or --kp with --ki and --kd (explicit); ") +
                             missing + " is missing");
        }
        // With explicit gains the times would be ignored without a word.
        if (o.ki && (r.given.contains("--ti") || r.given.contains("--td"))) {
            RefuseOption("--exercise",
                         std::string("a tuning given with it is either --kp with --ti and --td, or --kp with --ki "
                                     "and --kd, not both: ") +
                             (r.given.contains("--ti") ? "--ti" : "--td") + " does not go with --ki and --kd");
        }
    }
    // The window's check on the set "Aplicar" would store.
    const DerivedGains g = o.ki ? DerivedGains{*o.ki, *o.kd} : DeriveGains(o.kp, o.tiMs, o.tdMs);
    if (const std::optional<GainFault> fault = FindGainFault(o.kp, g.Ki, g.Kd)) {
        const std::string gain = fault->gain;
        const bool derived = !o.ki && gain != "Kp";
        const std::string opt = derived || gain == "Kp" ? "--kp" : gain == "Ki" ? "--ki" : "--kd";
        std::string why = gain;
        if (derived) {
            why = gain == "Ki" ? "the derived Ki = Kp / (TI / 1000) with --ti " + std::to_string(o.tiMs)
                               : "the derived Kd = Kp x TD / 1000 with --td " + std::to_string(o.tdMs);
        }
        switch (fault->kind) {
            case GainFault::Kind::NotANumber:
                why += " is not a number";
                break;
            case GainFault::Kind::NotFinite:
                why += " is not finite";
                break;
            case GainFault::Kind::NoReadBack:
                why += derived ? " (" + ShortestDouble(gain == "Ki" ? g.Ki : g.Kd) + ") is" : " is";
                why += " too large: its 5-decimal text, as the window writes it, would not read back";
                break;
        }
        Refuse(opt, r.gainTexts.at(opt), why);
    }
    if (o.metrics && o.realtime) {
        Refuse("option", "--metrics",
               "not with --realtime (the figures do not depend on the clock: run without --realtime)");
    }

    CheckModes(r);
    const bool relayRun = o.relay || o.identify == SimOptions::Identify::Relay;
    if (!r.relayParameter.empty() && !relayRun) {
        Refuse(r.relayParameter, ShortestDouble(r.relayParameter == "--relay-d" ? o.relayD : o.relayH),
               "given without --relay");
    }
    if (o.relay) CheckRelay(o, "--relay");

    // Every order must reach a tick, and a tick takes at most one mode order.
    const std::uint64_t ticks = RunTicks(o.seconds);
    std::vector<std::pair<std::uint64_t, std::size_t>> modeTicks;  // tick, index of the order
    for (std::size_t i = 0; i < o.events.size(); ++i) {
        const SimEvent& ev = o.events[i];
        const std::string opt = ev.kind == SimEvent::Kind::Setpoint ? "--step"
                                : ev.kind == SimEvent::Kind::Load   ? "--load"
                                                                    : "--mode";
        const std::uint64_t tick = EventTick(ev.timeS);
        if (tick > ticks) {
            Refuse(opt, o.eventTexts[i],
                   "comes after the run's last tick (the run lasts " + ShortestDouble(o.seconds) + " s)");
        }
        if (ev.kind != SimEvent::Kind::Mode) continue;
        if (o.manual && tick == 1) {
            Refuse(opt, o.eventTexts[i], "a second mode order for tick 1 (--manual gives the first)");
        }
        for (const auto& [other, j] : modeTicks) {
            if (other == tick) {
                Refuse(opt, o.eventTexts[i],
                       "a second mode order for tick " + std::to_string(tick) + " (--mode '" + o.eventTexts[j] +
                           "' gives the first)");
            }
        }
        modeTicks.emplace_back(tick, i);
    }
    // A tracking time that nothing would use is a mistake, not a no-op.
    if (!r.trackingText.empty() && o.controller.Windup != AntiWindup::BackCalculation) {
        Refuse("--tracking", r.trackingText, "only with --antiwindup backcalc (no other form uses a tracking time)");
    }
}

}  // namespace

std::uint64_t RunTicks(double seconds) noexcept {
    return static_cast<std::uint64_t>(std::nearbyint(seconds * LoopFreq));
}

std::uint64_t EventTick(double timeS) noexcept {
    return static_cast<std::uint64_t>(std::nearbyint(timeS * LoopFreq)) + 1;
}

const char* SimUsage() noexcept {
    return "usage: corvelan-sim [--seconds S] [--kp X] [--ti MS] [--td MS] [--ki X --kd X]\n"
           "                    [--plant-k K] [--noise N] [--seed N] [--dead-time MS] [--no-limit]\n"
           "                    [--stages N] [--plant-gain G] [--load T=V]... [--meas-noise S]\n"
           "                    [--manual] [--step T=V]... [--mode T=manual|auto]... [--every N]\n"
           "                    [--d-on error|pv] [--d-filter MS] [--sp-weight B]\n"
           "                    [--antiwindup none|conditional|backcalc [--tracking MS]] [--bumpless]\n"
           "                    [--realtime | --metrics] [--help]\n"
           "       corvelan-sim --exercise FILE [--kp X --ti MS --td MS | --kp X --ki X --kd X]\n"
           "                    [--seed N] [--student ID] [--metrics | --table | --reveal]\n"
           "       corvelan-sim --exercise FILE --grade CLASS.csv [--seed N] [--table | --reveal]\n"
           "Prints one CSV row per tick (every N-th with --every):\n"
           "  tick,t_ms,sp,pv,out,p,i,d,trend,period_ms\n"
           "--metrics prints instead one row per segment: each --step (kind step; steps at\n"
           "one tick make one) and each --load (kind load; with a step on its tick, a\n"
           "step), from every tick of the deterministic run:\n"
           "  t_ms,from,to,rise_ms,peak_ms,overshoot_pct,settling_ms,iae,ise,itae,kind,\n"
           "  max_dev,recovery_ms,tv,max_du\n"
           "with fields left empty where undefined (max_dev and recovery_ms: load\n"
           "segments only; recovery within 1 point of the set point to the end; tv and\n"
           "max_du: the output's total and largest move per tick). Only --step, --mode\n"
           "and --load may be given more than once. Ranges: S up to 1000000 and at least\n"
           "one 10 ms tick, TI and TD 0 to 2147483647 ms, K 0.001 to 0.065 (per stage),\n"
           "noise 0 to 10, V 0 to 100 (a load -100 to 100), T within the run, dead time\n"
           "0 to 5000 ms, stages 1 to 4, plant gain G 0.1 to 10, measurement noise S 0 to\n"
           "5 (standard deviation, %). Bad input: exit 2 with one line on stderr.\n"
           "The plant: N equal RC stages of K in series behind the gain G; a load V is\n"
           "added to the output where it enters the plant, after the dead time; the\n"
           "measurement noise is added to pv only; --noise disturbs the last stage.\n"
           "The controller's form (each default is the plain PID): the derivative on\n"
           "the error or on pv (--d-on), its filter time Tf (--d-filter, 0 = none),\n"
           "the set-point weight b of the P term (--sp-weight, 0 to 1, default 1),\n"
           "anti-windup by conditional integration or by back-calculation with the\n"
           "tracking time Tt (--tracking, 0 = Kp/Ki; only with backcalc), and gain\n"
           "changes and manual-to-auto without a bump (--bumpless). Tf and Tt are\n"
           "whole ms, 0 to 100000.\n"
           "       corvelan-sim --relay [--relay-d D] [--relay-h H] [--step 0=V]...\n"
           "                    [other options but --realtime, --metrics, --manual, --mode, --load]\n"
           "  --relay runs the relay auto-tune experiment (d 20, h 0.5 by default) until it ends\n"
           "  (60 s at most; --seconds and --every do not apply) and prints ku,pu_ms,ku_df,cycles,amplitude.\n"
           "  It cycles around the set point of its first tick (V, default 50), which the output\n"
           "  V +/- D, within 0 to 100, must carry the level past on both sides of the band V +/- H.\n"
           "       corvelan-sim --identify step --step T=V... [plant options] [--seconds S]\n"
           "       corvelan-sim --identify relay [--relay-d D] [--relay-h H] [--step 0=V]... [plant options]\n"
           "  --identify fits the plant a first-order model with dead time and prints\n"
           "  method,gain,t_ms,l_ms,rmse. step: the run in manual mode (the output follows\n"
           "  the limited set point), from rest, stepped after time 0; the fit covers the\n"
           "  whole run, which must last the dead time and 3 time constants after the step.\n"
           "  relay: the relay experiment as --relay runs it, and its model (rmse empty).\n"
           "  Exit 1 with one line when the record is too short, the response did not move\n"
           "  or the relay gives no model.\n"
           "       corvelan-sim --rules [--model G,T_MS,L_MS] [--ku KU --pu PU_MS] [--tau-c MS]\n"
           "                    [--lambda MS]\n"
           "  --rules prints the tuning rules' table without running: rule,type,kp,ti_ms,td_ms,\n"
           "  one row per rule and type (P, PI, PID) the inputs allow; a rule that gives no\n"
           "  row says why on stderr (exit 0). SIMC's tau_c defaults to L, lambda to T.\n"
           "       corvelan-sim --margins [tuning, controller and plant options]\n"
           "  --margins prints the loop's margins on the true plant without running:\n"
           "  gm,pm_deg,ms,wc_rad_s,w180_rad_s (empty where there is no such crossing).\n"
           "--exercise runs an exercise file (TOML) deterministically, as its plant, run,\n"
           "steps and modes given by hand would run, and prints one row per goal check:\n"
           "  objetivo,escalon,metrica,limite,valor,cumple\n"
           "(cumple si or no; valor empty where undefined; escalon is pN for a goal on the\n"
           "N-th load change); with --metrics, the segment rows instead, one per step and\n"
           "load change. The tuning and seed are the file's unless given here; a\n"
           "tuning given here is whole and applies also to a locked file. The options the\n"
           "file sets (--plant-k, --noise, --no-limit, --dead-time, --stages, --plant-gain,\n"
           "--meas-noise, --step, --mode, --load, --manual, --seconds, and the controller's\n"
           "form from [controlador]) and --every, --realtime,\n"
           "--relay are refused. Exit 0 when every check passes, 1 when one fails, 2 for a\n"
           "bad file or bad options. A line's tuning keeps the keys the file fixes (fijos).\n"
           "--student ID runs that student's plant of a hidden exercise (planta.oculta),\n"
           "which needs it; --reveal prints the plant instead of running:\n"
           "  alumno,k,tiempo_muerto_ms,ruido,etapas,ganancia,ruido_medida,limitador\n"
           "--grade CLASS.csv runs one tuning per student, from a CSV with the header\n"
           "alumno,kp,ti_ms,td_ms or alumno,kp,ki,kd (decimal point), and prints\n"
           "  alumno,objetivo,escalon,metrica,limite,valor,cumple\n"
           "for every student, a blank line, then alumno,cumplidos,total. A row that\n"
           "does not parse is told on stderr with its line and skipped: exit 1; else 0.\n"
           "--table prints the verdicts as a table for people, per student with --grade.\n";
}

std::vector<std::string> SimOptionNames() {
    std::vector<std::string> names;
    for (const Entry& e : kOptions) names.emplace_back(e.name);
    return names;
}

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
    // Help wins over everything else on the line, also over bad input.
    if (std::any_of(args.begin(), args.end(), IsHelp)) {
        out = SimOptions{};
        out.help = true;
        return true;
    }
    Reading r;
    try {
        ReadLine(args, r);
        CheckTogether(r);
    } catch (const Refusal& refusal) {
        error = refusal.line;
        return false;
    }
    out = std::move(r.o);
    return true;
}

}  // namespace corvelan::sim
