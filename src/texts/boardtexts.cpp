#include "boardtexts.h"

#include "core/formats.h"

namespace corvelan::texts {

std::string BoardIdentityText(const std::string& name, int version, int adcBits, int channels, int tickMs) {
    return name + " · protocolo " + std::to_string(version) + " · ADC de " + std::to_string(adcBits) + " bits · " +
           std::to_string(channels) + (channels == 1 ? " canal · " : " canales · ") + std::to_string(tickMs) + " ms";
}

std::string BoardCountsText(std::uint64_t frames, std::uint64_t lost, std::uint64_t refused) {
    return "Tramas: " + std::to_string(frames) + " · perdidas: " + std::to_string(lost) +
           " · rechazadas: " + std::to_string(refused);
}

std::string BoardCalibrationText(double level0, double level100) {
    return "Ciclo 0 %: " + FormatF1(level0) + " · ciclo 100 %: " + FormatF1(level100) + " cuentas";
}

std::string BoardPlantCaption(const std::string& name, const std::string& port, int channel,
                              std::uint32_t deadTimeMs) {
    std::string s = "Planta: placa real «" + name + "» en " + port + " · entrada A" + std::to_string(channel);
    if (deadTimeMs != 0) s += " · tiempo muerto " + std::to_string(deadTimeMs) + " ms";
    return s;
}

std::string BoardStoppedText(const std::string& reason) {
    return "La marcha se ha detenido: " + reason +
           ". El registro conserva sus filas y la placa queda con el ciclo 0.";
}

}  // namespace corvelan::texts
