/*
 * Builds the operator's sentences about the board: Tx picks the pattern for the current language
 * and Fill puts in the figures. Counts and settings go in as plain integers, the calibration
 * levels through FormatF1. No state is kept between calls.
 */
#include "boardtexts.h"

#include "core/formats.h"
#include "texts/language.h"

namespace corvelan::texts {

std::string BoardIdentityText(const std::string& name, int version, int adcBits, int channels, int tickMs) {
    // Singular and plural are two whole patterns, since each is a catalogue key of its own; 0
    // channels takes the plural.
    return Fill(channels == 1 ? Tx("%1 · protocolo %2 · ADC de %3 bits · %4 canal · %5 ms")
                              : Tx("%1 · protocolo %2 · ADC de %3 bits · %4 canales · %5 ms"),
                {name, std::to_string(version), std::to_string(adcBits), std::to_string(channels),
                 std::to_string(tickMs)});
}

std::string BoardCountsText(std::uint64_t frames, std::uint64_t lost, std::uint64_t refused) {
    return Fill(Tx("Tramas: %1 · perdidas: %2 · rechazadas: %3"),
                {std::to_string(frames), std::to_string(lost), std::to_string(refused)});
}

std::string BoardCalibrationText(double level0, double level100) {
    return Fill(Tx("Ciclo 0 %: %1 · ciclo 100 %: %2 cuentas"), {FormatF1(level0), FormatF1(level100)});
}

std::string BoardPlantCaption(const std::string& name, const std::string& port, int channel,
                              std::uint32_t deadTimeMs) {
    std::string s = Fill(Tx("Planta: placa real «%1» en %2 · entrada A%3"), {name, port, std::to_string(channel)});
    // Carries its own leading separator, so a plant without dead time leaves no gap in the
    // caption.
    if (deadTimeMs != 0) s += Fill(Tx(" · tiempo muerto %1 ms"), {std::to_string(deadTimeMs)});
    return s;
}

std::string BoardStoppedText(const std::string& reason) {
    return Fill(Tx("La marcha se ha detenido: %1. El registro conserva sus filas y la placa queda con el ciclo 0."),
                {reason});
}

}  // namespace corvelan::texts
