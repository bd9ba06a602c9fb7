#pragma once
// A student's change to the controller's form an exercise file sets: from a
// class file's columns or from the simulator's line. Each key is either left
// as the file has it or given; a file whose form is locked refuses any given
// key that would change it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/pid.h"
#include "exercise/exercise.h"

namespace corvelan::exercise {

// The form's keys in [controlador]'s order (bloqueado aside).
enum class FormKey { DerivativeOn, FilterMs, SpWeight, AntiWindup, TrackingMs, Bumpless };
inline constexpr int kFormKeyCount = 6;
// "derivada", "filtro_derivada_ms", "peso_consigna", "antiwindup",
// "seguimiento_ms", "sin_salto": the file's key and the class file's column.
std::string_view FormKeyName(FormKey key) noexcept;
std::optional<FormKey> FormKeyFromName(std::string_view name) noexcept;

struct FormChange {
    std::optional<DerivativeOn> dOn;
    std::optional<std::uint32_t> filterMs;
    std::optional<double> spWeight;
    std::optional<AntiWindup> windup;
    std::optional<std::uint32_t> trackingMs;
    std::optional<bool> bumpless;

    bool Given(FormKey key) const noexcept;
    bool Any() const noexcept;
};

// Why a change cannot be made, naming the key it falls on.
struct FormChangeFault {
    FormKey key;
    std::string why;  // Spanish, without the key
};

// The file's form with the change made, into out; a fault when the file
// locks the form (controlador.bloqueado) and a given key differs from it, or
// when a tracking time would be unused (only back-calculation tracks). A key
// given with the file's own value is no change. out is written only on
// success.
std::optional<FormChangeFault> ApplyFormChange(const ExerciseController& file, const FormChange& change,
                                               PidOptions& out);

// One class-file cell for key into change: the file's words ("medida",
// "condicional", "retrocalculo" or "retrocálculo"), whole milliseconds,
// a number with a decimal point, "si"/"sí"/"no" (or true/false). An empty
// cell leaves the key to the file. Why in Spanish, without the key.
std::optional<std::string> ReadFormCell(FormKey key, std::string_view cell, FormChange& change);

}  // namespace corvelan::exercise
