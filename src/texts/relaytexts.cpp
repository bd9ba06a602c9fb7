#include "texts/relaytexts.h"

#include <cmath>

#include "core/formats.h"

namespace corvelan::texts {
namespace {

const char* OutcomeText(RelayOutcome outcome) noexcept {
    switch (outcome) {
        case RelayOutcome::None: return "";
        case RelayOutcome::Done: return "Ensayo de relé terminado: ciclo estable.";
        case RelayOutcome::DoneWithoutModel:
            return "Ciclo estable, pero sin modelo identificable: Ku y Pu por función descriptiva.";
        case RelayOutcome::Cancelled: return "Ensayo de relé cancelado.";
        case RelayOutcome::SwingWithinBand:
            return "El salto d no supera la histéresis h: la salida del relé no puede sacar el proceso de la banda "
                   "±h. Aumente d o reduzca h.";
        case RelayOutcome::OutOfReach:
            return "El Set Point quedó fuera del alcance del relé: su salida no lleva el proceso a ambos lados de la "
                   "banda ±h.";
        case RelayOutcome::NoSwitch:
            return "El relé no conmutó en 60 s: su salida no sacó el proceso de la banda ±h. Aumente d o reduzca h.";
        case RelayOutcome::TooSlow: return "Los ciclos del relé son demasiado lentos para los 60 s del ensayo.";
        case RelayOutcome::Unsteady:
            return "El ciclo del relé no se estabilizó en 60 s: reduzca el ruido o aumente h.";
        case RelayOutcome::LevelShort: return "";  // with its figures, below
    }
    return "";
}

}  // namespace

std::string RelayMessageText(const RelaySnapshot& s) {
    if (s.Outcome == RelayOutcome::LevelShort) {
        const bool above = s.ShortOutput > 50;
        return "El relé no puede hacer oscilar el proceso: con esta salida (" + FormatF5(s.ShortOutput) +
               " %) el nivel no llega a " + FormatF5(s.ShortEdge) + " %, y la salida no " +
               (above ? "sube de 100 %. Baje el Set Point." : "baja de 0 %. Suba el Set Point.");
    }
    if (s.Outcome == RelayOutcome::NoSwitch && s.LevelMoving) {
        return "El relé no conmutó en 60 s: el nivel (" + FormatF1(s.LastLevel) +
               " %) todavía se movía hacia la banda ±h; la planta es lenta para empezar el ensayo desde tan lejos. "
               "Inicie el ensayo con el nivel en reposo cerca del Set Point.";
    }
    std::string text = OutcomeText(s.Outcome);
    // A relay that moved its centre or shrank its swing may run past 60 s.
    const long long runS = std::llround(s.RunMs / 1000);
    if (runS > 60) {
        const std::size_t at = text.find("60 s");
        if (at != std::string::npos) text.replace(at, 4, std::to_string(runS) + " s");
    }
    if (s.State != RelayState::GaveUp || !(s.NeededMs > 0)) return text;
    // Whole seconds: a figure to weigh, not to read to the tick. A bound is
    // rounded down so that it still holds.
    const double seconds = s.NeededMs / 1000;
    const std::string needed =
        std::to_string(static_cast<long long>(s.NeededAtLeast ? std::floor(seconds) : std::round(seconds)));
    text.pop_back();
    if (s.NeededAtLeast) return text + ": no completó ninguno, y tres necesitarían más de " + needed + " s.";
    return text + ": completó " + std::to_string(s.Cycles) + (s.Cycles == 1 ? " ciclo" : " ciclos") + " de unos " +
           FormatF1(s.PeriodMs / 1000) + " s, y tres necesitarían unos " + needed + " s.";
}

std::string RelayRefusalText(const RelayRefusal& r) {
    if (r.kind == RelayRefusal::Kind::SwingWithinBand) {
        return "El salto d (" + FormatF5(r.d) + " %) no supera la histéresis h (" + FormatF5(r.h) +
               " %): la salida del relé nunca sacaría el proceso de la banda ±h. Aumente d o reduzca h.";
    }
    if (r.kind == RelayRefusal::Kind::GainWithinBand) {
        // The plant's gain, not d or h alone, keeps the level in the band.
        const double gain = std::fabs(r.gain);
        return "El relé no puede hacer oscilar el proceso: con la ganancia del proceso (" + FormatF5(gain) +
               "), el salto d (" + FormatF5(r.d) + " %) mueve el nivel como mucho ±" + FormatF5(gain * r.d) +
               " %, sin salir de la banda ±h (" + FormatF5(r.h) + " %). Aumente d por encima de " +
               FormatF5(r.h / gain) + " % o reduzca h por debajo de " + FormatF5(gain * r.d) + " %.";
    }
    if (r.kind == RelayRefusal::Kind::LevelNeverAbove || r.kind == RelayRefusal::Kind::LevelNeverBelow) {
        const bool above = r.kind == RelayRefusal::Kind::LevelNeverAbove;
        return "El relé no puede hacer oscilar el proceso alrededor de un Set Point de " + FormatF5(r.setPoint) +
               " %: con esta salida (" + (above ? "100" : "0") + " %) el nivel no llega a " +
               FormatF5(above ? r.setPoint + r.h : r.setPoint - r.h) + " %. " +
               (above ? "Baje el Set Point." : "Suba el Set Point.");
    }
    const std::string around = "El relé no puede hacer oscilar el proceso alrededor de un Set Point de " +
                               FormatF5(r.setPoint) + " %: para conmutar, el proceso tendría que ";
    if (r.kind == RelayRefusal::Kind::CannotGoBelow) {
        std::string text = around + "bajar de " + FormatF5(r.setPoint - r.h) +
                           " %, y la salida no baja de 0 %. Suba el Set Point por encima de " + FormatF5(r.h) + " %";
        if (r.setPoint > 0) text += " o reduzca h por debajo de " + FormatF5(r.setPoint) + " %";
        return text + ".";
    }
    std::string text = around + "subir de " + FormatF5(r.setPoint + r.h) +
                       " %, y la salida no sube de 100 %. Baje el Set Point por debajo de " + FormatF5(100 - r.h) +
                       " %";
    if (r.setPoint < 100) text += " o reduzca h por debajo de " + FormatF5(100 - r.setPoint) + " %";
    return text + ".";
}

}  // namespace corvelan::texts
