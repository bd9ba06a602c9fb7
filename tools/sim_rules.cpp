// corvelan-sim's rules over several options: what goes with what, and in
// which order their faults are reported.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "control/plant.h"
#include "control/relay.h"
#include "sim_reading.h"
#include "texts/language.h"
#include "texts/relaytexts.h"

namespace corvelan::sim {
namespace {

using enum WithExercise;

// The relay experiment's rules: it runs alone, without mode orders, around
// the set point its first tick asks for, which its swing must be able to
// cycle around.
void CheckRelay(const SimOptions& o, const std::string& name) {
    if (o.realtime) Refuse(name, "", texts::Tx("no se puede combinar con --realtime"));
    if (o.metrics) Refuse(name, "", texts::Tx("no se puede combinar con --metrics"));
    // The relay drives the plant whatever the mode says, so a mode order
    // would be silently ignored.
    const std::string modeWhy = texts::Fill(texts::Tx("no con %1 (el relé toma el lugar del controlador en cualquier "
                                                      "modo; la ventana solo lo arranca en automático)"),
                                            {name});
    if (o.manual) RefuseOption("--manual", modeWhy);
    // The simulator's own set point when no --step is given.
    double setPoint = 50;
    for (std::size_t i = 0; i < o.events.size(); ++i) {
        const SimEvent& ev = o.events[i];
        if (ev.kind == SimEvent::Kind::Mode) Refuse("--mode", o.eventTexts[i], modeWhy);
        // A load moves the level the cycle swings around, and the fit's model
        // has none.
        if (ev.kind == SimEvent::Kind::Load) {
            Refuse("--load", o.eventTexts[i], texts::Fill(texts::Tx("no con %1 (una carga movería el ciclo que mide el ensayo)"), {name}));
        }
        // The experiment takes its bias at its first tick; a later step would
        // move the set point away from it in mid-cycle.
        if (EventTick(ev.timeS) != 1) {
            Refuse("--step", o.eventTexts[i],
                   texts::Fill(texts::Tx("no con %1 después del tiempo 0 (el ensayo oscila alrededor del set point "
                                         "de su primer ciclo: dé el escalón en el tiempo 0)"),
                               {name}));
        }
        setPoint = ev.value;  // steps on one tick: the last one given
    }
    if (const std::optional<RelayRefusal> why = RelayStartRefusal(o.relayD, o.relayH, setPoint)) {
        RefuseOption(name, texts::RelayRefusalText(*why));
    }
    // The experiment moves its centre to reach the band, within 0..100 %.
    if (const std::optional<RelayRefusal> why = RelayReachRefusal(o.plantGain, 0, o.relayD, o.relayH, setPoint)) {
        RefuseOption(name, texts::RelayRefusalText(*why));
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
            const std::string why = texts::Fill(texts::Tx("no se puede combinar con %1"), {m.name});
            // The relay's line as it always read.
            if (first->name == std::string("--relay")) Refuse(first->name, "", why);
            RefuseOption(first->name, why);
        }
        first = &m;
    }
    const bool modelGiven = o.modelGain.has_value();
    if (!o.rules) {
        for (const char* name : {"--model", "--ku", "--pu", "--tau-c", "--lambda"}) {
            if (r.given.contains(name)) RefuseOption(name, texts::Tx("dada sin --rules"));
        }
    } else {
        // Nothing runs: any option of a run would be ignored without a word.
        for (const std::string& name : SimOptionNames()) {
            if (r.given.contains(name) && name != "--rules" && name != "--model" && name != "--ku" &&
                name != "--pu" && name != "--tau-c" && name != "--lambda") {
                RefuseOption(name, texts::Tx("no con --rules (las reglas solo necesitan --model, --ku y --pu, --tau-c y "
                                   "--lambda; no se corre nada)"));
            }
        }
        if (o.ku.has_value() != o.puMs.has_value()) {
            RefuseOption(o.ku ? "--ku" : "--pu", o.ku ? texts::Tx("dada sin --pu (Ku y Pu van juntos)")
                                                      : texts::Tx("dada sin --ku (Ku y Pu van juntos)"));
        }
        if (!modelGiven && !o.ku) RefuseOption("--rules", texts::Tx("necesita --model G,T_MS,L_MS o --ku con --pu"));
    }
    if (o.margins) {
        for (const char* name : {"--seconds", "--step", "--mode", "--load", "--manual", "--every", "--seed"}) {
            if (r.given.contains(name)) {
                RefuseOption(name, texts::Tx("no con --margins (no se corre nada: los márgenes son los de la sintonía en "
                                   "la planta)"));
            }
        }
        for (const char* name : {"--grade", "--table", "--reveal"}) {
            if (r.given.contains(name)) {
                RefuseOption(name, texts::Tx("no con --margins (--margins da los márgenes de una sintonía: la del ejercicio, "
                                   "o la de la línea, en la planta del alumno con --student)"));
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
                Refuse("--mode", o.eventTexts[i], texts::Tx("no con --identify step (el ensayo al escalón corre en manual)"));
            }
            if (ev.kind == SimEvent::Kind::Load) {
                Refuse("--load", o.eventTexts[i], texts::Tx("no con --identify step (el modelo no tiene carga)"));
            }
            if (EventTick(ev.timeS) == 1) {
                Refuse("--step", o.eventTexts[i],
                       texts::Tx("no con --identify step en el tiempo 0 (el registro empieza en reposo, antes del escalón: "
                       "dé el escalón más tarde)"));
            }
            stepped = true;
        }
        if (!stepped) RefuseOption("--identify step", texts::Tx("necesita un --step después del tiempo 0 (p. ej. --step 1=50)"));
        if (o.seconds > kMaxIdentifySeconds) {
            RefuseOption("--seconds",
                         texts::Fill(texts::Tx("con --identify step, a lo sumo %1 s (el ensayo guarda cada ciclo "
                                               "para el ajuste)"),
                                     {ShortestDouble(kMaxIdentifySeconds)}));
        }
    }
}

// The rules over several options, in the order their faults are reported.
// --student, --reveal, --grade and --table: what goes with what.
void CheckTeacher(const Reading& r) {
    const SimOptions& o = r.o;
    for (const char* name : {"--student", "--reveal", "--grade", "--table", "--roster", "--check"}) {
        if (r.given.contains(name) && !o.exercise) {
            RefuseOption(name, texts::Tx("solo con --exercise (se refiere a los alumnos de un ejercicio)"));
        }
    }
    if (o.grade) {
        if (o.student) {
            RefuseOption("--student", texts::Tx("no con --grade (cada fila del archivo de la clase nombra a su alumno)"));
        }
        if (o.tuningGiven) {
            RefuseOption("--grade", texts::Tx("no con una sintonía en la línea (cada fila del archivo de la clase da la suya)"));
        }
    }
    if (o.reveal) {
        if (!o.student && !o.grade) {
            RefuseOption("--reveal", texts::Tx("necesita --student ID (o --grade ARCHIVO, para toda la clase)"));
        }
        for (const char* name : {"--table", "--metrics"}) {
            if (r.given.contains(name)) RefuseOption(name, texts::Tx("no con --reveal (--reveal muestra la planta y no corre)"));
        }
        if (o.tuningGiven) RefuseOption("--reveal", texts::Tx("no con una sintonía (--reveal muestra la planta y no corre)"));
    }
    if (o.roster && !o.grade) RefuseOption("--roster", texts::Tx("solo con --grade (es la lista de los alumnos de la clase)"));
    if (o.roster && o.reveal) RefuseOption("--roster", texts::Tx("no con --reveal (--reveal muestra las plantas de las filas)"));
    if (o.check) {
        for (const char* name : {"--grade", "--reveal", "--table", "--metrics", "--margins"}) {
            if (r.given.contains(name)) RefuseOption(name, texts::Tx("no con --check (--check busca una sintonía que cumpla)"));
        }
        if (o.tuningGiven) RefuseOption("--check", texts::Tx("no con una sintonía en la línea (--check busca la sintonía)"));
    }
    if (o.table && o.metrics) RefuseOption("--table", texts::Tx("no con --metrics (la tabla es la de los objetivos)"));
    if (o.grade && o.metrics) RefuseOption("--metrics", texts::Tx("no con --grade (--grade da los objetivos de cada alumno)"));
}

}  // namespace

// The board is the plant and the clock: the simulated plant's settings and
// the runs that do not step the loop have nothing to act on.
void CheckDevice(const SimOptions& o) {
    const std::string why = "not with --device (the plant is the board)";
    if (o.plantK != 0.01) RefuseOption("--plant-k", why);
    if (o.noise != 0) RefuseOption("--noise", why);
    if (o.plantGain != 1) RefuseOption("--plant-gain", why);
    if (o.measNoise != 0) RefuseOption("--meas-noise", why);
    if (o.stages > 2) RefuseOption("--stages", "at most 2 with --device (the board reads its two stages on A0 and A1)");
    if (o.realtime) RefuseOption("--realtime", "not with --device (the board's frames set the pace)");
    if (o.rules || o.margins) RefuseOption(o.rules ? "--rules" : "--margins", "not with --device (nothing runs)");
    if (o.check) RefuseOption("--check", "not with --device (it tries tunings on the simulated plant)");
    if (o.grade) RefuseOption("--grade", "not with --device (a class is graded on the simulated plant)");
}

void CheckTogether(const Reading& r) {
    const SimOptions& o = r.o;
    CheckTeacher(r);
    if (o.exercise && !r.exerciseConflict.empty()) {
        RefuseOption(r.exerciseConflict,
                     r.exerciseConflictKind == SetByFile
                         ? texts::Tx("no con --exercise (el ejercicio fija la planta, la duración de la corrida, sus "
                           "escalones y sus modos)")
                         : texts::Tx("no con --exercise (un ejercicio se comprueba en la corrida determinista, ciclo a ciclo)"));
    }
    if (o.ki.has_value() != o.kd.has_value()) {
        const bool hasKi = o.ki.has_value();
        Refuse(hasKi ? "--ki" : "--kd", ShortestDouble(hasKi ? *o.ki : *o.kd),
               hasKi ? texts::Tx("dada sin --kd (las ganancias explícitas van juntas)")
                     : texts::Tx("dada sin --ki (las ganancias explícitas van juntas)"));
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
                         std::string("una sintonía dada con él va entera: --kp con --ti y --td (derivadas, como "
                                     "con \"Auto\"), o --kp con --ki y --kd (explícitas); falta ") +
                             missing);
        }
        // With explicit gains the times would be ignored without a word.
        if (o.ki && (r.given.contains("--ti") || r.given.contains("--td"))) {
            RefuseOption("--exercise",
                         std::string("una sintonía dada con él es --kp con --ti y --td, o --kp con --ki "
                                     "y --kd, no las dos: ") +
                             (r.given.contains("--ti") ? "--ti" : "--td") + " no va con --ki y --kd");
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
            why = gain == "Ki" ? "la Ki derivada = Kp / (TI / 1000) con --ti " + std::to_string(o.tiMs)
                               : "la Kd derivada = Kp x TD / 1000 con --td " + std::to_string(o.tdMs);
        }
        switch (fault->kind) {
            case GainFault::Kind::NotANumber:
                why += " no es un número";
                break;
            case GainFault::Kind::NotFinite:
                why += " no es finita";
                break;
            case GainFault::Kind::NoReadBack:
                why += derived ? " (" + ShortestDouble(gain == "Ki" ? g.Ki : g.Kd) + ") es" : " es";
                why += " demasiado grande: su texto de 5 decimales, como la escribe la ventana, no se podría volver a "
                       "leer";
                break;
            case GainFault::Kind::TooLarge:
                why += derived ? " (" + ShortestDouble(gain == "Ki" ? g.Ki : g.Kd) + ")" : "";
                why += std::string(": ") + GainFaultReason(fault->kind);
                break;
        }
        Refuse(opt, r.gainTexts.at(opt), why);
    }
    if (o.metrics && o.realtime) {
        Refuse(texts::Tx("opción"), "--metrics",
               texts::Tx("no con --realtime (las cifras no dependen del reloj: corra sin --realtime)"));
    }

    CheckModes(r);
    if (r.o.device) CheckDevice(r.o);
    const bool relayRun = o.relay || o.identify == SimOptions::Identify::Relay;
    if (!r.relayParameter.empty() && !relayRun) {
        Refuse(r.relayParameter, ShortestDouble(r.relayParameter == "--relay-d" ? o.relayD : o.relayH),
               texts::Tx("dada sin --relay"));
    }
    if (o.relay) CheckRelay(o, "--relay");
    if (o.fitStages >= 0 && o.identify != SimOptions::Identify::Step) {
        Refuse("--fit-stages", o.fitStages == 0 ? "auto" : std::to_string(o.fitStages),
               texts::Tx("dada sin --identify step"));
    }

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
                   texts::Fill(texts::Tx("llega después del último ciclo de la corrida (la corrida dura %1 s)"),
                               {ShortestDouble(o.seconds)}));
        }
        if (ev.kind != SimEvent::Kind::Mode) continue;
        if (o.manual && tick == 1) {
            Refuse(opt, o.eventTexts[i], texts::Tx("una segunda orden de modo para el ciclo 1 (--manual da la primera)"));
        }
        for (const auto& [other, j] : modeTicks) {
            if (other == tick) {
                Refuse(opt, o.eventTexts[i],
                       texts::Fill(texts::Tx("una segunda orden de modo para el ciclo %1 (--mode '%2' da la primera)"),
                                   {std::to_string(tick), o.eventTexts[j]}));
            }
        }
        modeTicks.emplace_back(tick, i);
    }
    // A tracking time that nothing would use is a mistake, not a no-op.
    // With an exercise the file's form counts too: ApplyExercise checks it.
    if (!r.trackingText.empty() && !o.exercise && o.controller.Windup != AntiWindup::BackCalculation) {
        Refuse("--tracking", r.trackingText,
               texts::Tx("solo con --antiwindup backcalc (ninguna otra forma usa un tiempo de seguimiento)"));
    }
}

}  // namespace corvelan::sim
