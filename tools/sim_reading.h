#pragma once
// corvelan-sim's command line as it is being read: the refusals, one
// option's value, and what the rules over several options need to know of
// the line. Internal to tools/ (sim_options.cpp reads, sim_rules.cpp checks).
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "control/pid.h"
#include "core/formats.h"
#include "core/text.h"
#include "sim_options.h"
#include "texts/language.h"

namespace corvelan::sim {

// How a fault of the line leaves the parser: its whole message.
struct Refusal {
    std::string line;
};

// The value as given, but for what a terminal would obey or cannot show
// (controls, bytes that are not UTF-8: '?').
[[noreturn]] inline void Refuse(const std::string& option, const std::string& value, const std::string& why) {
    throw Refusal{"corvelan-sim: " + option + " '" + ShownText(value, value.size()) + "': " + why};
}

// A fault of the options together rather than of one value.
[[noreturn]] inline void RefuseOption(const std::string& option, const std::string& why) {
    throw Refusal{"corvelan-sim: " + option + ": " + why};
}

// One option's value as given (empty for a flag), and the readings an entry
// makes of it; each refuses the value with the option's own line.
struct Value {
    std::string option, text;

    [[noreturn]] void Refuse(const std::string& why) const { sim::Refuse(option, text, why); }
    // Numbers on the command line always use '.', whatever the locale; the
    // whole text must be the number.
    double Number() const {
        double x = 0;
        if (!ParseFloat(text, x, ".")) Refuse(texts::Tx("no es un número"));
        return x;
    }
    double NumberIn(double lo, double hi) const {
        const double x = Number();
        if (x < lo || x > hi) Refuse(texts::Fill(texts::Tx("fuera de rango (%1 a %2)"), {ShortestDouble(lo), ShortestDouble(hi)}));
        return x;
    }
    // A whole number from lo to hi; one past a 32-bit integer is refused as
    // out of that range too, not as no integer.
    std::int32_t IntegerIn(std::int32_t lo, std::int32_t hi, const std::string& range) const {
        std::int32_t n = 0;
        if (!ParseInt32(text, n)) {
            std::string_view digits = text;
            if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
            const bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
            Refuse(whole ? texts::Fill(texts::Tx("fuera de rango (%1)"), {range}) : texts::Tx("no es un número entero"));
        }
        if (n < lo || n > hi) Refuse(texts::Fill(texts::Tx("fuera de rango (%1)"), {range}));
        return n;
    }
    // The form the line's word names: "debe ser none, conditional o backcalc".
    template <typename F, std::size_t N>
    F FormOf(const FormWord<F> (&words)[N]) const {
        std::string list;
        for (std::size_t i = 0; i < N; ++i) {
            if (words[i].line == text) return words[i].form;
            list += (i == 0 ? "" : i + 1 == N ? texts::Tx(" o ") : ", ") + std::string(words[i].line);
        }
        Refuse(texts::Fill(texts::Tx("debe ser %1"), {list}));
    }
    std::uint32_t Milliseconds(std::int32_t hi) const {
        return static_cast<std::uint32_t>(IntegerIn(0, hi, texts::Fill(texts::Tx("0 a %1 ms"), {std::to_string(hi)})));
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

// The rules over several options, in the order their faults are reported;
// throws Refusal.
void CheckTogether(const Reading& r);

}  // namespace corvelan::sim
