/*
 * Chooses the sentence for how a relay experiment ended or why it cannot start, and fills in its
 * figures. RelayMessageText first answers the two cases that have patterns of their own, then
 * takes OutcomeText's fixed sentence, corrects the 60 s in it to the real run time and, after a
 * give-up with an estimate, extends it. RelayRefusalText tests the kinds in turn and leaves its
 * last sentence to whatever remains.
 */
#include "texts/relaytexts.h"

#include <cmath>

#include "core/formats.h"
#include "texts/language.h"

namespace corvelan::texts {
namespace {

// RelayMessageText edits these sentences: it searches for the exact text "60 s" and may take off
// the last character. A rewording or a translation must keep that spelling and end in a full stop.
const char* OutcomeText(RelayOutcome outcome) noexcept {
    switch (outcome) {
        case RelayOutcome::None: return "";
        case RelayOutcome::Done: return Tx("Ensayo de relé terminado: ciclo estable.");
        case RelayOutcome::DoneWithoutModel:
            return Tx("Ciclo estable, pero sin modelo identificable: Ku y Pu por función descriptiva.");
        case RelayOutcome::Cancelled: return Tx("Ensayo de relé cancelado.");
        case RelayOutcome::SwingWithinBand:
            return Tx("El salto d no supera la histéresis h: la salida del relé no puede sacar el proceso de la banda "
                   "±h. Aumente d o reduzca h.");
        case RelayOutcome::OutOfReach:
            return Tx("El Set Point quedó fuera del alcance del relé: su salida no lleva el proceso a ambos lados de la "
                   "banda ±h.");
        case RelayOutcome::NoSwitch:
            return Tx("El relé no conmutó en 60 s: su salida no sacó el proceso de la banda ±h. Aumente d o reduzca h.");
        case RelayOutcome::TooSlow: return Tx("Los ciclos del relé son demasiado lentos para los 60 s del ensayo.");
        case RelayOutcome::Unsteady:
            return Tx("El ciclo del relé no se estabilizó en 60 s: reduzca el ruido o aumente h.");
        case RelayOutcome::LevelShort: return "";  // with its figures, below
    }
    return "";
}

}  // namespace

std::string RelayMessageText(const RelaySnapshot& s) {
    if (s.Outcome == RelayOutcome::LevelShort) {
        // The output that fell short tells the direction: above 50 it is the high one and the set
        // point must come down, otherwise the low one and it must go up.
        const bool above = s.ShortOutput > 50;
        return Fill(above ? Tx("El relé no puede hacer oscilar el proceso: con esta salida (%1 %) el nivel no llega a "
                               "%2 %, y la salida no sube de 100 %. Baje el Set Point.")
                          : Tx("El relé no puede hacer oscilar el proceso: con esta salida (%1 %) el nivel no llega a "
                               "%2 %, y la salida no baja de 0 %. Suba el Set Point."),
                    {FormatF5(s.ShortOutput), FormatF5(s.ShortEdge)});
    }
    // Tested before the fixed NoSwitch sentence, whose advice on d and h does not suit a level
    // still on its way to the band.
    if (s.Outcome == RelayOutcome::NoSwitch && s.LevelMoving) {
        return Fill(Tx("El relé no conmutó en 60 s: el nivel (%1 %) todavía se movía hacia la banda ±h; la planta es "
                       "lenta para empezar el ensayo desde tan lejos. Inicie el ensayo con el nivel en reposo cerca "
                       "del Set Point."),
                    {FormatF1(s.LastLevel)});
    }
    std::string text = OutcomeText(s.Outcome);
    // A relay that moved its centre or shrank its swing may run past 60 s.
    const long long runS = std::llround(s.RunMs / 1000);
    // A run of 60400 ms rounds to 60 and changes nothing; one of 75000 ms turns "60 s" into "75
    // s".
    if (runS > 60) {
        const std::size_t at = text.find("60 s");
        if (at != std::string::npos) text.replace(at, 4, std::to_string(runS) + " s");
    }
    if (s.State != RelayState::GaveUp || !(s.NeededMs > 0)) return text;
    // Whole seconds: a figure to weigh, not to read to the tick. A bound is
    // rounded down so that it still holds.
    const double seconds = s.NeededMs / 1000;
    // 87.6 s reads 88 as an estimate but 87 as a bound.
    const std::string needed =
        std::to_string(static_cast<long long>(s.NeededAtLeast ? std::floor(seconds) : std::round(seconds)));
    // Takes off the full stop so that the sentence can go on after a colon. The text must not be
    // empty here, so the outcome has to be one with a sentence.
    text.pop_back();
    if (s.NeededAtLeast) return Fill(Tx("%1: no completó ninguno, y tres necesitarían más de %2 s."), {text, needed});
    return Fill(s.Cycles == 1 ? Tx("%1: completó %2 ciclo de unos %3 s, y tres necesitarían unos %4 s.")
                              : Tx("%1: completó %2 ciclos de unos %3 s, y tres necesitarían unos %4 s."),
                {text, std::to_string(s.Cycles), FormatF1(s.PeriodMs / 1000), needed});
}

std::string RelayRefusalText(const RelayRefusal& r) {
    if (r.kind == RelayRefusal::Kind::SwingWithinBand) {
        return Fill(Tx("El salto d (%1 %) no supera la histéresis h (%2 %): la salida del relé nunca sacaría el "
                       "proceso de la banda ±h. Aumente d o reduzca h."),
                    {FormatF5(r.d), FormatF5(r.h)});
    }
    if (r.kind == RelayRefusal::Kind::GainWithinBand) {
        // The plant's gain, not d or h alone, keeps the level in the band.
        const double gain = std::fabs(r.gain);
        // With gain 0.4, d 10 and h 5 the level moves ±4 at most and stays inside ±5: d must pass
        // 5 / 0.4 = 12.5, or h drop below 4. That is why %3 is used twice.
        return Fill(Tx("El relé no puede hacer oscilar el proceso: con la ganancia del proceso (%1), el salto d (%2 %) "
                       "mueve el nivel como mucho ±%3 %, sin salir de la banda ±h (%4 %). Aumente d por encima de "
                       "%5 % o reduzca h por debajo de %3 %."),
                    {FormatF5(gain), FormatF5(r.d), FormatF5(gain * r.d), FormatF5(r.h), FormatF5(r.h / gain)});
    }
    // The flag picks the sentence and the edge together: for set point 90 and h 2, the high output
    // misses 92 or the low one misses 88.
    if (r.kind == RelayRefusal::Kind::LevelNeverAbove || r.kind == RelayRefusal::Kind::LevelNeverBelow) {
        const bool above = r.kind == RelayRefusal::Kind::LevelNeverAbove;
        return Fill(above ? Tx("El relé no puede hacer oscilar el proceso alrededor de un Set Point de %1 %: con esta "
                               "salida (100 %) el nivel no llega a %2 %. Baje el Set Point.")
                          : Tx("El relé no puede hacer oscilar el proceso alrededor de un Set Point de %1 %: con esta "
                               "salida (0 %) el nivel no llega a %2 %. Suba el Set Point."),
                    {FormatF5(r.setPoint), FormatF5(above ? r.setPoint + r.h : r.setPoint - r.h)});
    }
    if (r.kind == RelayRefusal::Kind::CannotGoBelow) {
        // Set point 3 with h 5 would need the process below -2, so the set point must rise above 5
        // or h drop below 3. At set point 0 no h is small enough, and the second sentence leaves
        // that advice out.
        return Fill(r.setPoint > 0
                        ? Tx("El relé no puede hacer oscilar el proceso alrededor de un Set Point de %1 %: para "
                             "conmutar, el proceso tendría que bajar de %2 %, y la salida no baja de 0 %. Suba el Set "
                             "Point por encima de %3 % o reduzca h por debajo de %1 %.")
                        : Tx("El relé no puede hacer oscilar el proceso alrededor de un Set Point de %1 %: para "
                             "conmutar, el proceso tendría que bajar de %2 %, y la salida no baja de 0 %. Suba el Set "
                             "Point por encima de %3 %."),
                    {FormatF5(r.setPoint), FormatF5(r.setPoint - r.h), FormatF5(r.h)});
    }
    // The mirror case at the top, for the kinds not tested above: set point 97 with h 5 would need
    // 102, so the set point must go below 95 or h below 3. At 100 the advice on h is dropped and
    // the fourth argument goes unused, which Fill allows.
    return Fill(r.setPoint < 100
                    ? Tx("El relé no puede hacer oscilar el proceso alrededor de un Set Point de %1 %: para conmutar, "
                         "el proceso tendría que subir de %2 %, y la salida no sube de 100 %. Baje el Set Point por "
                         "debajo de %3 % o reduzca h por debajo de %4 %.")
                    : Tx("El relé no puede hacer oscilar el proceso alrededor de un Set Point de %1 %: para conmutar, "
                         "el proceso tendría que subir de %2 %, y la salida no sube de 100 %. Baje el Set Point por "
                         "debajo de %3 %."),
                {FormatF5(r.setPoint), FormatF5(r.setPoint + r.h), FormatF5(100 - r.h), FormatF5(100 - r.setPoint)});
}

}  // namespace corvelan::texts
