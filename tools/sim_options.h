#pragma once
// Command line of corvelan-sim.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/pid.h"
#include "control/tuning.h"
#include "exercise/formchange.h"
#include "run/schedule.h"

namespace corvelan::sim {

struct SimEvent {
    double timeS = 0;
    enum class Kind { Setpoint, Mode, Load } kind = Kind::Setpoint;
    double value = 0;    // set point or load, percent
    bool autoMode = true;
};

struct SimOptions {
    double seconds = 10;
    double kp = kStartKp;
    std::uint32_t tiMs = kStartTiMs, tdMs = kStartTdMs;
    std::optional<double> ki, kd;  // explicit gains: "Auto" unchecked
    double plantK = 0.01;
    double noise = 0;
    std::uint32_t deadTimeMs = 0;
    int stages = 1;          // equal RC stages in series, 1 to 4
    double plantGain = 1;    // the process gain, 0.1 to 10
    double measNoise = 0;    // measurement noise, standard deviation in %
    std::uint64_t seed = 1;
    bool noLimit = false;
    bool manual = false;
    std::vector<SimEvent> events;  // in the order given
    std::vector<std::string> eventTexts;  // each event's T=V as given
    // An exercise's schedule, played in place of events.
    std::optional<run::Schedule> schedule;
    // The controller's form; every default is the plain law.
    PidOptions controller;
    // The form's keys given on the line: with --exercise, changes to the
    // file's form.
    exercise::FormChange formGiven;
    std::uint64_t every = 1;
    bool realtime = false;
    bool metrics = false;  // one row of metrics per segment (set-point step or load change) instead of the tick rows
    // The relay experiment in place of the PID; its swing and hysteresis, %.
    bool relay = false;
    double relayD = 20, relayH = 0.5;
    // Identification instead of the tick rows: the open-loop step test on the
    // run (in manual mode, stepped by --step), or the relay experiment's model.
    enum class Identify { None, Step, Relay } identify = Identify::None;
    // --fit-stages: the step fit's ladder, 1 to 4 stages or 0 for the best
    // count; -1 when not given (the first-order fit and its row as before).
    int fitStages = -1;
    // The tuning rules' table, without running, from a first-order model
    // (g, T ms, L ms) and/or the ultimate gain and period.
    bool rules = false;
    std::optional<double> modelGain, modelTMs, modelLMs;  // all three or none
    std::optional<double> ku, puMs, tauCMs, lambdaMs;
    // The loop's margins on the true plant, without running.
    bool margins = false;
    // An exercise file to run and check; it sets the plant, the run, its steps
    // and modes, and the tuning and seed unless the line gives them.
    std::optional<std::string> exercise;
    bool tuningGiven = false;  // any of --kp, --ti, --td, --ki, --kd
    bool seedGiven = false;
    // Whose plant a hidden exercise runs (trimmed); --reveal prints it
    // instead of running; --grade grades a class file of tunings; --table
    // prints the verdicts as a table for people.
    std::optional<std::string> student;
    bool reveal = false;
    std::optional<std::string> grade;
    bool table = false;
    // --grade against a list of the class's students.
    std::optional<std::string> roster;
    // --exercise --check: whether the exercise can be met, and with what.
    bool check = false;
    // The RC board on this serial port is the plant: each of its frames is
    // one tick, and its identification sets the pace.
    std::optional<std::string> device;
    bool help = false;
};

// The longest step test --identify step records, in s: its record and its fit
// keep every tick, so the memory is bounded by this and not by --seconds
// (an hour is more than the slowest plant needs: three time constants of four
// stages of K 0.001 and 5 s of dead time take under 200 s).
inline constexpr double kMaxIdentifySeconds = 3600;

// Ticks of a run of the given length, and the first tick that sees an event
// at the given time: round(S x LoopFreq) and round(T x LoopFreq) + 1.
std::uint64_t RunTicks(double seconds) noexcept;
std::uint64_t EventTick(double timeS) noexcept;

// Parses argv[1..]. On failure returns false and one line naming the option
// and the value in error. --help anywhere sets help and ignores the rest.
// With --exercise, the options the file sets are refused, and so is a
// tuning that is not whole (--kp with --ti and --td, or with --ki and --kd).
// --tracking needs --antiwindup backcalc, the one form that uses it.
// The language of the simulator's messages (texts::SetLanguage): --lang es|en
// on the line (the last one given), else the environment's LANGUAGE or
// LC_MESSAGES (English when it starts with "en"), else Spanish. Takes
// --lang and its value out of args, before ParseSimOptions reads the rest in
// that language; false with the line's message for a value other than es or
// en. --lang sits outside the option table: --help and the manual's copy of
// it stay as they are, in English.
bool ChooseLanguage(std::vector<std::string>& args, const char* languageVar, const char* lcMessages,
                    std::string& error);
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error);

const char* SimUsage() noexcept;

// The names ParseSimOptions knows, in its table's order (--help aside).
std::vector<std::string> SimOptionNames();

}  // namespace corvelan::sim
