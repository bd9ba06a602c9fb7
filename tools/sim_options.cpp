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

namespace corvelan::sim {
namespace {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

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
    // The controller's form. An exercise file sets it in [controlador]; given
    // with --exercise, each changes the file's key unless the file locks it.
    {"--d-on", Once, Allowed,
     [](Reading& r, const Value& v) {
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
    {"--fit-stages", Once, NotItsRun,
     [](Reading& r, const Value& v) {
         if (v.text == "auto") {
             r.o.fitStages = 0;
             return;
         }
         const std::int32_t n = v.Integer();
         if (n < 1 || n > 4) v.Refuse("must be auto or 1 to 4");
         r.o.fitStages = n;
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
    // With --exercise, the file's plant (the student's, when hidden), form and tuning.
    {"--margins", Flag, Allowed, [](Reading& r, const Value&) { r.o.margins = true; }},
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
        if (unknown != nullptr) Refuse("option", *unknown, "unknown option");
        if (!r.given.insert(e->name).second && e->arity != Repeatable) {
            Refuse("option", e->name, "given twice (only " + RepeatableNames() + " may be repeated)");
        }
        if (r.exerciseConflict.empty() && e->withExercise != Allowed) {
            r.exerciseConflict = e->name;
            r.exerciseConflictKind = e->withExercise;
        }
        if (e->arity == Flag) {
            e->set(r, Value{e->name, ""});
            continue;
        }
        if (i + 1 == args.size()) Refuse(e->name, "", "missing value");
        e->set(r, Value{e->name, args[++i]});
    }
    if (unknown != nullptr) Refuse("option", *unknown, "unknown option");
}

}  // namespace

std::uint64_t RunTicks(double seconds) noexcept { return TicksIn(seconds, LoopFreq); }

std::uint64_t EventTick(double timeS) noexcept { return TicksIn(timeS, LoopFreq) + 1; }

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
