/*
 * Tells which fixed keys a proposed tuning would alter, by working out what each box would read
 * afterwards and comparing that with what it reads now. Both sides pass through the same text
 * parsers, so exact comparison is enough. The result is a bit mask, 0 when no fixed key changes.
 */
#include "fixedtuning.h"

#include "control/tuning.h"
#include "core/formats.h"
#include "exercise/exercise.h"

namespace corvelan::exercise {

namespace {

// A gain as its box holds it once written with five decimals.
std::optional<double> AsShown(double gain) {
    double back = 0;
    if (ParseGainText(FormatF5(gain), back)) return std::nullopt;
    return back;
}

std::optional<double> ReadGain(const std::string& text) {
    double v = 0;
    if (ParseGainText(text, v)) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> ReadTime(const std::string& text) {
    std::uint32_t v = 0;
    if (ParseTimeText(text, v)) return std::nullopt;
    return v;
}

}  // namespace

unsigned FixedKeysChanged(unsigned fixed, const TuningBoxTexts& now, double kp, std::optional<std::uint32_t> tiMs,
                          std::optional<std::uint32_t> tdMs) {
    const std::optional<double> newKp = AsShown(kp);
    const std::uint32_t newTi = tiMs.value_or(0), newTd = tdMs.value_or(0);
    // Derived from Kp as its box will show it, not from the rule's full precision: 1.2345678
    // counts as 1.23457.
    const DerivedGains g = DeriveGains(newKp.value_or(kp), newTi, newTd);
    const std::optional<double> newKi = AsShown(g.Ki), newKd = AsShown(g.Kd);
    const auto differs = [](const auto& box, const auto& written) { return !box || !written || *box != *written; };

    unsigned changed = 0;
    const auto check = [&](TuningKey key, bool differ) {
        const unsigned bit = 1u << static_cast<unsigned>(key);
        // Only fixed keys are reported. With just TdMs fixed (bit 4) and a rule without TD, a box
        // at 0 gives 0 and a box at 25 gives 4.
        if ((fixed & bit) != 0 && differ) changed |= bit;
    };
    check(TuningKey::Kp, differs(ReadGain(now.kp), newKp));
    check(TuningKey::TiMs, differs(ReadTime(now.tiMs), std::optional<std::uint32_t>(newTi)));
    check(TuningKey::TdMs, differs(ReadTime(now.tdMs), std::optional<std::uint32_t>(newTd)));
    check(TuningKey::Ki, !now.autoGains || differs(ReadGain(now.ki), newKi));
    check(TuningKey::Kd, !now.autoGains || differs(ReadGain(now.kd), newKd));
    return changed;
}

}  // namespace corvelan::exercise
