#include "sim_options.h"

#include <cmath>
#include <cstdint>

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

}  // namespace

const char* SimUsage() noexcept {
    return "usage: corvelan-sim [--seconds S] [--kp X] [--ti MS] [--td MS] [--ki X --kd X]\n"
           "                    [--plant-k K] [--noise N] [--seed N] [--dead-time MS] [--no-limit]\n"
           "                    [--manual] [--step T=V]... [--mode T=manual|auto]... [--every N] [--realtime]\n"
           "       corvelan-sim --relay [--relay-d D] [--relay-h H] [other options but --realtime]\n"
           "  --relay runs the relay auto-tune experiment (d 20, h 0.5 by default) until it ends\n"
           "  (60 s at most; --seconds and --every do not apply) and prints ku,pu_ms,ku_df,cycles,amplitude.\n";
}

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
    SimOptions o;
    std::string relayParameter;  // the last --relay-d or --relay-h given
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (opt == "--no-limit") { o.noLimit = true; continue; }
        if (opt == "--manual") { o.manual = true; continue; }
        if (opt == "--realtime") { o.realtime = true; continue; }
        if (opt == "--relay") { o.relay = true; continue; }
        if (opt == "--help" || opt == "-h") { o.help = true; continue; }

        static const char* const kWithValue[] = {"--seconds", "--kp", "--ti", "--td", "--ki", "--kd", "--plant-k",
                                                 "--noise", "--seed", "--step", "--mode", "--every",
                                                 "--dead-time", "--relay-d", "--relay-h"};
        bool known = false;
        for (const char* name : kWithValue) known = known || opt == name;
        if (!known) return Fail(error, "option", opt, "unknown option");
        if (i + 1 >= args.size()) return Fail(error, opt, "", "missing value");
        const std::string& val = args[++i];

        double x = 0;
        std::int32_t n = 0;
        if (opt == "--seconds") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            if (x <= 0 || x > 1e6) return Fail(error, opt, val, "out of range (0 < S <= 1000000)");
            o.seconds = x;
        } else if (opt == "--kp" || opt == "--ki" || opt == "--kd") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            (opt == "--kp" ? o.kp : opt == "--ki" ? o.ki.emplace() : o.kd.emplace()) = x;
        } else if (opt == "--ti" || opt == "--td") {
            if (!ParseInt32(val, n)) return Fail(error, opt, val, "not an integer");
            if (n < 0) return Fail(error, opt, val, "out of range (0 to 2147483647 ms)");
            (opt == "--ti" ? o.tiMs : o.tdMs) = static_cast<std::uint32_t>(n);
        } else if (opt == "--plant-k") {
            if (!Number(val, x)) return Fail(error, opt, val, "not a number");
            if (x < LevelEpsilon || x > 0.065 + LevelEpsilon) return Fail(error, opt, val, "out of range (0.001 to 0.065)");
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
        }
    }
    if (o.ki.has_value() != o.kd.has_value()) {
        const bool hasKi = o.ki.has_value();
        return Fail(error, hasKi ? "--ki" : "--kd", ShortestDouble(hasKi ? *o.ki : *o.kd),
                    hasKi ? "given without --kd (explicit gains come in pairs)"
                          : "given without --ki (explicit gains come in pairs)");
    }
    if (!relayParameter.empty() && !o.relay) {
        return Fail(error, relayParameter, ShortestDouble(relayParameter == "--relay-d" ? o.relayD : o.relayH),
                    "given without --relay");
    }
    if (o.relay && o.realtime) return Fail(error, "--relay", "", "cannot be combined with --realtime");
    out = o;
    return true;
}

}  // namespace corvelan::sim
