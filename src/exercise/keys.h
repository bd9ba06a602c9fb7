#pragma once
// The keys an exercise file may hold, table by table: the reader refuses any
// other, and ExerciseKeyNames lists these for the manual's test, so the two
// cannot drift. Internal to src/exercise.
#include <span>
#include <string_view>

namespace corvelan::exercise {

// Indexed by Metric.
inline constexpr std::string_view kMetricKeys[] = {
    "subida_max_ms", "pico_max_ms",   "sobrepaso_max",       "establecimiento_max_ms",
    "iae_max",       "ise_max",       "itae_max",            "desviacion_max",
    "recuperacion_max_ms", "variacion_total_max", "salto_max",
    "ms_max",        "margen_ganancia_min", "margen_fase_min",
};

// Indexed by TuningKey.
inline constexpr std::string_view kTuningFixableKeys[] = {"kp", "ti_ms", "td_ms", "ki", "kd"};

inline constexpr std::string_view kTopKeys[] = {"titulo", "enunciado"};
// The tables and lists of tables, as the top level names them.
inline constexpr std::string_view kTopTables[] = {"planta",  "sintonia", "controlador", "corrida",
                                                  "escalon", "perturbacion", "objetivo"};
inline constexpr std::string_view kPlantKeys[] = {"k",       "tiempo_muerto_ms", "ruido",       "limitador",
                                                  "etapas",  "ganancia",         "ruido_medida", "oculta",
                                                  "real"};
inline constexpr std::string_view kTuningKeys[] = {"kp", "ti_ms", "td_ms", "auto", "ki", "kd", "bloqueada", "fijos"};
inline constexpr std::string_view kControllerKeys[] = {"derivada",       "filtro_derivada_ms", "peso_consigna",
                                                       "antiwindup",     "seguimiento_ms",     "sin_salto",
                                                       "bloqueado"};
inline constexpr std::string_view kRunKeys[] = {"segundos", "semilla"};
inline constexpr std::string_view kStepKeys[] = {"t_s", "sp", "modo"};
inline constexpr std::string_view kLoadKeys[] = {"t_s", "carga"};
// A goal names its segment with one of these; the rest of its keys are
// kMetricKeys.
inline constexpr std::string_view kGoalSegmentKeys[] = {"escalon", "perturbacion"};

struct KeySection {
    std::string_view table;  // "" for the top level
    std::span<const std::string_view> keys;
};

inline constexpr KeySection kKeySections[] = {
    {"", kTopKeys},          {"planta", kPlantKeys},   {"sintonia", kTuningKeys},
    {"controlador", kControllerKeys}, {"corrida", kRunKeys}, {"escalon", kStepKeys},
    {"perturbacion", kLoadKeys}, {"objetivo", kGoalSegmentKeys},
};

}  // namespace corvelan::exercise
