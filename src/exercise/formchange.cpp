/*
 * Lays a student's changes over the controller form of an exercise file. ReadFormCell fills a
 * FormChange one cell at a time, and ApplyFormChange then merges it into a copy of the file's
 * options and tests the merged form as a whole. Rules that involve two keys therefore belong in
 * ApplyFormChange, where the order of the cells no longer matters. Both return nullopt for success
 * and a reason otherwise.
 */
#include "exercise/formchange.h"

#include <cstdint>
#include <iterator>

#include "core/formats.h"
#include "core/text.h"
#include "exercise/keys.h"

namespace corvelan::exercise {
namespace {

// The form's keys are [controlador]'s first six, in FormKey's order.
static_assert(std::size(kControllerKeys) == kFormKeyCount + 1 && kControllerKeys[kFormKeyCount] == "bloqueado");

template <typename F, std::size_t N>
std::string_view FileWordOf(const FormWord<F> (&words)[N], F form) {
    for (const FormWord<F>& w : words) {
        if (w.form == form) return w.file;
    }
    return "?";
}

template <typename F, std::size_t N>
std::string FileWordList(const FormWord<F> (&words)[N]) {
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
        // Three words come out as "a, b o c"; a single word gets no separator because i == 0 is
        // tested first.
        list += (i == 0 ? "" : i + 1 == N ? " o " : ", ") + std::string(words[i].file);
    }
    return list;
}

std::string Shown(FormKey key, const PidOptions& o) {
    switch (key) {
        case FormKey::DerivativeOn:
            return "\"" + std::string(FileWordOf(kDerivativeOnWords, o.DOn)) + "\"";
        case FormKey::FilterMs:
            return std::to_string(o.FilterMs);
        case FormKey::SpWeight:
            return ShortestDouble(o.SpWeight);
        case FormKey::AntiWindup:
            return "\"" + std::string(FileWordOf(kAntiWindupWords, o.Windup)) + "\"";
        case FormKey::TrackingMs:
            return std::to_string(o.TrackingMs);
        case FormKey::Bumpless:
            return o.Bumpless ? "sí" : "no";
    }
    return "";
}

bool Same(FormKey key, const PidOptions& a, const PidOptions& b) {
    switch (key) {
        case FormKey::DerivativeOn: return a.DOn == b.DOn;
        case FormKey::FilterMs: return a.FilterMs == b.FilterMs;
        // Exact comparison: under a locked form, a weight passes only if it is the very number the
        // file holds.
        case FormKey::SpWeight: return a.SpWeight == b.SpWeight;
        case FormKey::AntiWindup: return a.Windup == b.Windup;
        case FormKey::TrackingMs: return a.TrackingMs == b.TrackingMs;
        case FormKey::Bumpless: return a.Bumpless == b.Bumpless;
    }
    return true;
}

}  // namespace

// Indexes by enumerator. The static_assert fixes the number of keys and the place of bloqueado,
// but not the order of the first six, which has to be kept in step with FormKey by hand.
std::string_view FormKeyName(FormKey key) noexcept { return kControllerKeys[static_cast<int>(key)]; }

std::optional<FormKey> FormKeyFromName(std::string_view name) noexcept {
    // Stops before the last entry of kControllerKeys, so "bloqueado" gives nullopt and cannot be
    // changed as a form key.
    for (int i = 0; i < kFormKeyCount; ++i) {
        if (kControllerKeys[i] == name) return static_cast<FormKey>(i);
    }
    return std::nullopt;
}

// True for a key that was given at all, even with the value the file already has; whether it
// differs is for Same to tell.
bool FormChange::Given(FormKey key) const noexcept {
    switch (key) {
        case FormKey::DerivativeOn: return dOn.has_value();
        case FormKey::FilterMs: return filterMs.has_value();
        case FormKey::SpWeight: return spWeight.has_value();
        case FormKey::AntiWindup: return windup.has_value();
        case FormKey::TrackingMs: return trackingMs.has_value();
        case FormKey::Bumpless: return bumpless.has_value();
    }
    return false;
}

bool FormChange::Any() const noexcept {
    for (int i = 0; i < kFormKeyCount; ++i) {
        if (Given(static_cast<FormKey>(i))) return true;
    }
    return false;
}

std::optional<FormChangeFault> ApplyFormChange(const ExerciseController& file, const FormChange& change,
                                               PidOptions& out) {
    // Work goes on in a copy so that a fault found later leaves out as it was.
    PidOptions o = file.options;
    if (change.dOn) o.DOn = *change.dOn;
    if (change.filterMs) o.FilterMs = *change.filterMs;
    if (change.spWeight) o.SpWeight = *change.spWeight;
    if (change.windup) o.Windup = *change.windup;
    if (change.trackingMs) o.TrackingMs = *change.trackingMs;
    if (change.bumpless) o.Bumpless = *change.bumpless;
    if (file.locked) {
        for (int i = 0; i < kFormKeyCount; ++i) {
            const auto key = static_cast<FormKey>(i);
            // With a file filter of 20 ms, a given 20 passes and a given 50 is refused. The first
            // differing key in FormKey order is the one reported.
            if (!change.Given(key) || Same(key, o, file.options)) continue;
            return FormChangeFault{key, "el ejercicio fija la forma del controlador (controlador.bloqueado = true) en " +
                                            Shown(key, file.options) + ", y aquí vale " + Shown(key, o)};
        }
    }
    // The file's reader refuses an unused tracking time; a change may not
    // bring one in either.
    if (change.trackingMs && o.Windup != AntiWindup::BackCalculation) {
        // The test reads the merged Windup, so a tracking time passes if either the file or the
        // same change selects back-calculation. Otherwise it is refused whatever its value, 0 or
        // the file's own included.
        return FormChangeFault{FormKey::TrackingMs,
                               "solo se admite con antiwindup \"retrocalculo\"; ninguna otra forma usa el tiempo de "
                               "seguimiento"};
    }
    out = o;
    return std::nullopt;
}

std::optional<std::string> ReadFormCell(FormKey key, std::string_view cell, FormChange& change) {
    const std::string_view text = TrimBlanks(cell);
    // Returns the same nullopt as a cell that was read, and does not clear a value change already
    // holds for the key.
    if (text.empty()) return std::nullopt;
    const std::string shown = "'" + ShownText(text, 40) + "'";
    switch (key) {
        case FormKey::DerivativeOn:
            for (const auto& w : kDerivativeOnWords) {
                if (w.file == text) {
                    change.dOn = w.form;
                    return std::nullopt;
                }
            }
            return shown + ": se esperaba " + FileWordList(kDerivativeOnWords);
        case FormKey::AntiWindup: {
            // The accented spelling is mapped to the file's word before the search, so the table
            // needs only one entry for it.
            const std::string_view word = text == "retrocálculo" ? std::string_view("retrocalculo") : text;
            for (const auto& w : kAntiWindupWords) {
                if (w.file == word) {
                    change.windup = w.form;
                    return std::nullopt;
                }
            }
            return shown + ": se esperaba " + FileWordList(kAntiWindupWords);
        }
        case FormKey::FilterMs:
        case FormKey::TrackingMs: {
            std::int32_t ms = 0;
            // The sign is tested before the cast, which would turn -1 into 4294967295.
            if (!ParseInt32(text, ms) || ms < 0 || static_cast<std::uint32_t>(ms) > MaxPidTimeMs) {
                return shown + " no es un número entero de milisegundos (0 a " + std::to_string(MaxPidTimeMs) + ")";
            }
            (key == FormKey::FilterMs ? change.filterMs : change.trackingMs) = static_cast<std::uint32_t>(ms);
            return std::nullopt;
        }
        case FormKey::SpWeight: {
            double b = 0;
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!ParseFloat(text, b, ".") || !(b >= 0 && b <= 1)) {
                return shown + " no es un número de 0 a 1 (con punto decimal)";
            }
            change.spWeight = b;
            return std::nullopt;
        }
        case FormKey::Bumpless:
            // Words are matched exactly, so "Si" with a capital is refused.
            if (text == "si" || text == "sí" || text == "true") {
                change.bumpless = true;
            } else if (text == "no" || text == "false") {
                change.bumpless = false;
            } else {
                return shown + ": se esperaba si o no";
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace corvelan::exercise
