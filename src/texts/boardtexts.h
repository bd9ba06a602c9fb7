#pragma once
// The words about the RC board: its identification, the session's counts,
// its calibration, the plant a run is on and why the board stopped a run.
// Spanish, numbers in the operator's format. No Qt, no device: plain values.
#include <cstdint>
#include <string>

namespace corvelan::texts {

// "corvelan-placa · protocolo 1 · ADC de 10 bits · 2 canales · 10 ms".
std::string BoardIdentityText(const std::string& name, int version, int adcBits, int channels, int tickMs);
// "Tramas: 1200 · perdidas: 0 · rechazadas: 1".
std::string BoardCountsText(std::uint64_t frames, std::uint64_t lost, std::uint64_t refused);
// "Ciclo 0 %: 0,4 · ciclo 100 %: 1018,7 cuentas".
std::string BoardCalibrationText(double level0, double level100);
// The run caption's plant line on the board: "Planta: placa real
// «corvelan-placa» en /dev/ttyACM0 · entrada A0", with " · tiempo muerto
// 300 ms" when there is dead time.
std::string BoardPlantCaption(const std::string& name, const std::string& port, int channel,
                              std::uint32_t deadTimeMs);
// The message when the board ended a run: why, and what was kept.
std::string BoardStoppedText(const std::string& reason);

}  // namespace corvelan::texts
