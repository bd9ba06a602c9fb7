#include "sim_options.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "control/tuning.h"
#include "core/formats.h"
#include "core/looprate.h"

namespace corvelan::sim {
namespace {

// Numbers on the command line always use '.', whatever the locale.
bool Number(const std::string& text, double& out) { return ParseFloat(text, out, "."); }

bool Fail(std::string& error, const std::string& option, const std::string& value, const std::string& why) {
    error = "corvelan-sim: " + option + " '" + value + "': " + why;
    return false;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// A fault of the options together rather than of one value.
bool FailOption(std::string& error, const std::string& option, const std::string& why) {
    error = "corvelan-sim: " + option + ": " + why;
    return false;
}

template <std::size_t N>
bool OneOf(const std::string& arg, const char* const (&names)[N]) {
    for (const char* name : names) {
        if (arg == name) return true;
    }
    return false;
}

// What an exercise file sets, and the runs that are not an exercise's.
constexpr const char* kSetByExercise[] = {"--plant-k", "--noise", "--no-limit", "--dead-time",
                                          "--step",    "--mode",  "--manual",   "--seconds"};
constexpr const char* kNotWithExercise[] = {"--every", "--realtime", "--relay"};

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
           "                    [--manual] [--step T=V]... [--mode T=manual|auto]... [--every N]\n"
           "                    [--realtime | --metrics] [--help]\n"
           "       corvelan-sim --exercise FILE [--kp X --ti MS --td MS | --kp X --ki X --kd X]\n"
           "                    [--seed N] [--metrics]\n"
           "Prints one CSV row per tick (every N-th with --every):\n"
           "  tick,t_ms,sp,pv,out,p,i,d,trend,period_ms\n"
           "--metrics prints instead one row per set-point segment (each --step; steps\n"
           "at one tick make one), from every tick of the deterministic run:\n"
           "  t_ms,from,to,rise_ms,peak_ms,overshoot_pct,settling_ms,iae,ise,itae\n"
           "with fields left empty where undefined. Only --step and --mode may be given\n"
           "more than once. Ranges: S up to 1000000 and at least one 10 ms tick, TI and\n"
           "TD 0 to 2147483647 ms, K 0.001 to 0.065, noise 0 to 10, V 0 to 100, T within\n"
           "the run, dead time 0 to 5000 ms. Bad input: exit 2 with one line on stderr.\n"
           "       corvelan-sim --relay [--relay-d D] [--relay-h H] [other options but --realtime, --metrics]\n"
           "  --relay runs the relay auto-tune experiment (d 20, h 0.5 by default) until it ends\n"
           "  (60 s at most; --seconds and --every do not apply) and prints ku,pu_ms,ku_df,cycles,amplitude.\n"
           "--exercise runs an exercise file (TOML) deterministically, as its plant, run,\n"
           "steps and modes given by hand would run, and prints one row per goal check:\n"
           "  objetivo,escalon,metrica,limite,valor,cumple\n"
           "(cumple si or no; valor empty where undefined); with --metrics, the segment rows\n"
           "instead, one per step. The tuning and seed are the file's unless given here; a\n"
           "tuning given here is whole and applies also to a locked file. The options the\n"
           "file sets (--plant-k, --noise, --no-limit, --dead-time, --step, --mode, --manual,\n"
           "--seconds) and --every, --realtime, --relay are refused. Exit 0 when every check\n"
           "passes, 1 when one fails, 2 for a bad file or bad options.\n";
}

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
    SimOptions o;
    // Help wins over everything else on the line, also over bad input.
    for (const std::string& arg : args) {
        if (IsHelp(arg)) {
            o.help = true;
            out = o;
            return true;
        }
    }

    std::set<std::string> seen;  // options that may be given once
    std::map<std::string, std::string> valueTexts = {{"--kp", "8"}};  // gains as given, for messages
    std::string relayParameter;  // the last --relay-d or --relay-h given
    std::string exerciseConflict;  // the first option given that --exercise refuses
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        static const char* const kFlags[] = {"--no-limit", "--manual", "--realtime", "--metrics", "--relay"};
        static const char* const kWithValue[] = {"--seconds", "--kp",   "--ti",    "--td",        "--ki",
                                                 "--kd",      "--plant-k", "--noise", "--seed",    "--step",
                                                 "--mode",    "--every", "--dead-time", "--relay-d", "--relay-h",
                                                 "--exercise"};
        bool flag = false, withValue = false;
        for (const char* name : kFlags) flag = flag || opt == name;
        for (const char* name : kWithValue) withValue = withValue || opt == name;
        if (!flag && !withValue) return Fail(error, "option", opt, "unknown option");
        if (opt != "--step" && opt != "--mode" && !seen.insert(opt).second) {
            return Fail(error, "option", opt, "given twice (only --step and --mode may be repeated)");
        }
        if (exerciseConflict.empty() && (OneOf(opt, kSetByExercise) || OneOf(opt, kNotWithExercise))) {
            exerciseConflict = opt;
        }
        if (opt == "--no-limit") { o.noLimit = true; continue; }
        if (opt == "--manual") { o.manual = true; continue; }
        if (opt == "--realtime") { o.realtime = true; continue; }
        if (opt == "--metrics") { o.metrics = true; continue; }
        if (opt == "--relay") { o.relay = true; continue; }

        if (i + 1 >= args.size()) return Fail(error, opt, "", "missing value");
        const std::string& val = args[++i];

        double x = 0;
        std::int32_t n = 0;
        if (opt == "--seconds") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            if (x <= 0 || x > 1e6) return Fail(error, opt, val, "out of range (0 < S <= 1000000)");
            if (RunTicks(x) == 0) {
                return Fail(error, opt, val,
                            "no tick to run (a tick is " + std::to_string(LoopInterval) + " ms; S rounds to 0 ticks)");
            }
            o.seconds = x;
        } else if (opt == "--kp" || opt == "--ki" || opt == "--kd") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            (opt == "--kp" ? o.kp : opt == "--ki" ? o.ki.emplace() : o.kd.emplace()) = x;
            valueTexts[opt] = val;
            o.tuningGiven = true;
        } else if (opt == "--ti" || opt == "--td") {
            if (!ParseInt32(val, n)) return Fail(error, opt, val, "not an integer");
            if (n < 0) return Fail(error, opt, val, "out of range (0 to 2147483647 ms)");
            (opt == "--ti" ? o.tiMs : o.tdMs) = static_cast<std::uint32_t>(n);
            o.tuningGiven = true;
        } else if (opt == "--plant-k") {
            // The range the window's time-constant buttons move K in.
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            if (x < 0.001 || x > 0.065) return Fail(error, opt, val, "out of range (0.001 to 0.065)");
            o.plantK = x;
        } else if (opt == "--noise") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            if (x < 0 || x > 10) return Fail(error, opt, val, "out of range (0 to 10)");
            o.noise = x;
        } else if (opt == "--seed") {
            std::uint64_t seed = 0;
            bool digits = !val.empty();
            for (char c : val) digits = digits && c >= '0' && c <= '9';
            if (!digits || val.size() > 20) return Fail(error, opt, val, "not a non-negative integer");
            for (char c : val) {
                const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
                if (seed > (UINT64_MAX - d) / 10) return Fail(error, opt, val, "out of range");
                seed = seed * 10 + d;
            }
            o.seed = seed;
            o.seedGiven = true;
        } else if (opt == "--exercise") {
            o.exercise = val;
        } else if (opt == "--dead-time") {
            if (!ParseInt32(val, n)) return Fail(error, opt, val, "not an integer");
            if (n < 0 || n > 5000) return Fail(error, opt, val, "out of range (0 to 5000 ms)");
            o.deadTimeMs = static_cast<std::uint32_t>(n);
        } else if (opt == "--relay-d") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            if (!(x > 0 && x <= 100)) return Fail(error, opt, val, "out of range (0 < D <= 100)");
            o.relayD = x;
            relayParameter = opt;
        } else if (opt == "--relay-h") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            if (!(x >= 0 && x < 100)) return Fail(error, opt, val, "out of range (0 <= H < 100)");
            o.relayH = x;
            relayParameter = opt;
        } else if (opt == "--every") {
            if (!ParseInt32(val, n)) return Fail(error, opt, val, "not an integer");
            if (n < 1) return Fail(error, opt, val, "out of range (at least 1)");
            o.every = static_cast<std::uint64_t>(n);
        } else {  // --step, --mode: T=V
            const auto eq = val.find('=');
            if (eq == std::string::npos) return Fail(error, opt, val, "expected T=V");
            SimEvent ev;
            if (!Number(val.substr(0, eq), ev.timeS) || ev.timeS < 0 || ev.timeS > 1e6) {
                return Fail(error, opt, val, "time must be a number of seconds, 0 to 1000000");
            }
            const std::string rhs = val.substr(eq + 1);
            if (opt == "--step") {
                ev.kind = SimEvent::Kind::Setpoint;
                if (!Number(rhs, ev.value)) return Fail(error, opt, val, "set point is not a number");
                if (ev.value < 0 || ev.value > 100) return Fail(error, opt, val, "set point out of range (0 to 100)");
            } else {
                ev.kind = SimEvent::Kind::Mode;
                if (rhs == "manual") {
                    ev.autoMode = false;
                } else if (rhs == "auto") {
                    ev.autoMode = true;
                } else {
                    return Fail(error, opt, val, "mode must be manual or auto");
                }
            }
            o.events.push_back(ev);
            o.eventTexts.push_back(val);
        }
    }
    if (o.exercise && !exerciseConflict.empty()) {
        return FailOption(error, exerciseConflict,
                          OneOf(exerciseConflict, kSetByExercise)
                              ? "not with --exercise (the exercise file sets the plant, the run's length, its steps "
                                "and its modes)"
                              : "not with --exercise (an exercise is checked on the deterministic run, every tick)");
    }
    if (o.ki.has_value() != o.kd.has_value()) {
        const bool hasKi = o.ki.has_value();
        return Fail(error, hasKi ? "--ki" : "--kd", ShortestDouble(hasKi ? *o.ki : *o.kd),
                    hasKi ? "given without --kd (explicit gains come in pairs)"
                          : "given without --ki (explicit gains come in pairs)");
    }
    if (o.exercise && o.tuningGiven) {
        // A tuning on the line replaces the file's whole, so none of it comes
        // silently from the program's defaults.
        const char* missing = nullptr;
        if (!seen.contains("--kp")) {
            missing = "--kp";
        } else if (!o.ki) {
            missing = !seen.contains("--ti") ? "--ti" : !seen.contains("--td") ? "--td" : nullptr;
        }
        if (missing != nullptr) {
            return FailOption(error, "--exercise",
                              std::string("a tuning given with it is whole: --kp with --ti and --td (derived, as "
                                          "with \"Auto\"), or --kp with --ki and --kd (explicit); ") +
                                  missing + " is missing");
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
        return Fail(error, opt, valueTexts[opt], why);
    }
    if (o.metrics && o.realtime) {
        return Fail(error, "option", "--metrics",
                    "not with --realtime (the figures do not depend on the clock: run without --realtime)");
    }

    // Every order must reach a tick, and a tick takes at most one mode order.
    const std::uint64_t ticks = RunTicks(o.seconds);
    std::vector<std::pair<std::uint64_t, std::size_t>> modeTicks;  // tick, index of the order
    for (std::size_t i = 0; i < o.events.size(); ++i) {
        const SimEvent& ev = o.events[i];
        const std::string opt = ev.kind == SimEvent::Kind::Setpoint ? "--step" : "--mode";
        const std::uint64_t tick = EventTick(ev.timeS);
        if (tick > ticks) {
            return Fail(error, opt, o.eventTexts[i],
                        "comes after the run's last tick (the run lasts " + ShortestDouble(o.seconds) + " s)");
        }
        if (ev.kind != SimEvent::Kind::Mode) continue;
        if (o.manual && tick == 1) {
            return Fail(error, opt, o.eventTexts[i], "a second mode order for tick 1 (--manual gives the first)");
        }
        for (const auto& [other, j] : modeTicks) {
            if (other == tick) {
                return Fail(error, opt, o.eventTexts[i],
                            "a second mode order for tick " + std::to_string(tick) + " (--mode '" +
                                o.eventTexts[j] + "' gives the first)");
            }
        }
        modeTicks.emplace_back(tick, i);
    }
    if (!relayParameter.empty() && !o.relay) {
        return Fail(error, relayParameter, ShortestDouble(relayParameter == "--relay-d" ? o.relayD : o.relayH),
                    "given without --relay");
    }
    if (o.relay && o.realtime) return Fail(error, "--relay", "", "cannot be combined with --realtime");
    if (o.relay && o.metrics) return Fail(error, "--relay", "", "cannot be combined with --metrics");
    out = o;
    return true;
}

}  // namespace corvelan::sim
