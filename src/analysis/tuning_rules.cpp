/*
 * Turns a process model and an ultimate point, either of which may be absent, into rounded
 * controller settings, or into Spanish reasons why there are none. Model-based formulas run first,
 * then those on the ultimate point, and both hand unrounded results to one shared builder. The
 * formula functions refuse whole rules whose inputs rule them out, mostly to avoid dividing by
 * zero; the builder then judges each row by itself. One rule can therefore end with both rows and
 * refusals. Nothing is kept between calls.
 */
#include "tuning_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvelan::analysis {
namespace {

// The largest time a tuning box takes: its text is a signed 32-bit integer.
constexpr double MaxTimeMs = 2147483647.0;

constexpr const char* NoModel = "no aplicable: falta el modelo (g, T, L)";
constexpr const char* BadModel =
    "no aplicable: el modelo no es válido (g distinta de 0, T mayor que 0 y L no negativo, finitos)";
constexpr const char* NoDeadTime = "no aplicable: sin tiempo muerto";
constexpr const char* NoUltimate = "no aplicable: faltan Ku y Pu";
constexpr const char* BadUltimate = "no aplicable: Ku y Pu deben ser finitos y Pu no negativo";

// The largest gain the loop takes, in magnitude (control's kMaxGain; this
// unit stands alone): a row past it could not be applied.
constexpr double MaxGain = 1e9;
// The smallest gain whose five-decimal box text is not 0.
constexpr double MinBoxGain = 0.000005;

// A number as a message quotes it: the shortest text that reads back.
std::string Shortest(double v) {
    // The shortest form of a double needs at most 24 characters, so 32 always suffice and the
    // conversion's error code need not be looked at.
    char buf[32];
    return std::string(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// A formula's result before rounding; NaN marks a term the type lacks.
struct Raw {
    ControllerKind kind;
    // A P row written as {kind, kp} leaves both times NaN, which Round turns into empty fields
    // instead of a refusal.
    double kp, tiMs = std::nan(""), tdMs = std::nan("");
};

class Builder {
public:
    explicit Builder(RuleTable& table) : table_(table) {}

    void Refuse(TuningRule rule, std::string reason) { table_.refusals.push_back({rule, std::move(reason)}); }

    // Rounds and checks each row; a row that does not fit is refused alone.
    void Add(TuningRule rule, std::initializer_list<Raw> rows) {
        // The first failed check refuses the row and moves on, so a row gives at most one reason.
        // The finite test must come first: NaN compares false with everything and would pass both
        // magnitude tests below.
        for (const Raw& raw : rows) {
            RuleRow row{rule, raw.kind, raw.kp, std::nullopt, std::nullopt};
            const std::string where = std::string("no aplicable en ") + KindName(raw.kind) + ": ";
            if (!std::isfinite(raw.kp)) {
                Refuse(rule, where + "la ganancia Kp no es finita");
                continue;
            }
            if (!Round(raw.tiMs, row.tiMs) || !Round(raw.tdMs, row.tdMs)) {
                Refuse(rule, where + "TI o TD no cabe en su casilla (de 0 a 2147483647 ms)");
                continue;
            }
            // Magnitudes are compared because a plant with negative gain properly gives a negative
            // Kp.
            if (std::fabs(raw.kp) > MaxGain) {
                Refuse(rule, where + "Kp = " + Shortest(raw.kp) + " pasa de 1000000000, la mayor ganancia del lazo");
                continue;
            }
            // A row the rounding turns into another type is not that type's
            // row: Kp written 0 in its box is no controller, TI 0 no integral
            // action (the derived Ki is 0), TD 0 no derivative action.
            if (std::fabs(raw.kp) < MinBoxGain) {
                Refuse(rule, where + "Kp = " + Shortest(raw.kp) +
                                 " se escribe 0 en su casilla de cinco decimales: sin ganancia no hay controlador");
                continue;
            }
            // An empty optional never equals 0, so a P row passes here and a PI row passes the TD
            // check. A TI of 0.5 ms is refused, since the tie goes to the even 0; 0.6 ms becomes 1
            // and stays.
            if (row.tiMs == 0u) {
                Refuse(rule, where + "TI = " + Shortest(raw.tiMs) +
                                 " ms se redondea a 0 ms, que quita la acción integral: no sería un " +
                                 KindName(raw.kind));
                continue;
            }
            if (row.tdMs == 0u) {
                Refuse(rule, where + "TD = " + Shortest(raw.tdMs) +
                                 " ms se redondea a 0 ms, que quita la acción derivativa: sería un PI");
                continue;
            }
            table_.rows.push_back(row);
        }
    }

private:
    // Ties to even under the default rounding mode, as the calculator rounds.
    static bool Round(double ms, std::optional<std::uint32_t>& out) noexcept {
        if (std::isnan(ms)) return true;  // the type has no such term
        const double r = std::nearbyint(ms);
        // Checked before the cast, because converting an out-of-range double to an unsigned
        // integer is undefined. Infinity fails here too. Ties: 2.5 gives 2, 3.5 gives 4.
        if (!(r >= 0.0 && r <= MaxTimeMs)) return false;
        out = static_cast<std::uint32_t>(r);
        return true;
    }

    RuleTable& table_;
};

// Zero dead time counts as valid, because some rules can do without it; each rule decides for
// itself. The finite tests also reject NaN.
bool ValidModel(const FopdtModel& m) noexcept {
    return std::isfinite(m.gain) && m.gain != 0 && std::isfinite(m.tMs) && m.tMs > 0 && std::isfinite(m.lMs) &&
           m.lMs >= 0;
}

void ModelRules(const RuleInputs& in, Builder& b) {
    static constexpr TuningRule Rules[] = {TuningRule::ZnStep, TuningRule::CohenCoon, TuningRule::Simc,
                                           TuningRule::Amigo, TuningRule::Lambda};
    if (!in.model || !ValidModel(*in.model)) {
        for (TuningRule r : Rules) b.Refuse(r, in.model ? BadModel : NoModel);
        return;
    }
    const double g = in.model->gain, t = in.model->tMs, l = in.model->lMs;

    if (l > 0) {
        // With g = 2, T = 1000 and L = 100, base is 1000 / 200 = 5: P gets Kp 5, PI gets 4.5 with
        // TI 333, PID gets 6 with TI 200 and TD 50.
        const double base = t / (g * l);
        b.Add(TuningRule::ZnStep, {{ControllerKind::P, base},
                                   {ControllerKind::PI, 0.9 * base, l / 0.3},
                                   {ControllerKind::PID, 1.2 * base, 2 * l, l / 2}});
        // For the same model r = 0.1, and PI's TI is 100 x 30.3 / 11 = 275.45, stored as 275.
        const double r = l / t;
        b.Add(TuningRule::CohenCoon,
              {{ControllerKind::P, base * (1 + l / (3 * t))},
               {ControllerKind::PI, base * (0.9 + l / (12 * t)), l * (30 + 3 * r) / (9 + 20 * r)},
               {ControllerKind::PID, base * (4.0 / 3.0 + l / (4 * t)), l * (32 + 6 * r) / (13 + 8 * r),
                4 * l / (11 + 2 * r)}});
    } else {
        b.Refuse(TuningRule::ZnStep, NoDeadTime);
        b.Refuse(TuningRule::CohenCoon, NoDeadTime);
    }

    // Without a given τc the sum below is 2L, so a model with no dead time is refused unless the
    // caller supplies a positive τc.
    const double tauC = in.tauCMs.value_or(l);
    if (!std::isfinite(tauC) || tauC < 0) {
        b.Refuse(TuningRule::Simc, "no aplicable: τc debe ser finito y no negativo");
    } else if (tauC + l == 0) {
        b.Refuse(TuningRule::Simc, "no aplicable: sin tiempo muerto y con τc = 0");
    } else {
        // With g = 2, T = 1000, L = 100 and the default τc: Kp = 1000 / 400 = 2.5, and TI is the
        // smaller of 1000 and 800.
        b.Add(TuningRule::Simc, {{ControllerKind::PI, t / (g * (tauC + l)), std::min(t, 4 * (tauC + l))}});
    }

    if (l > 0) {
        // Both gains divide by L, hence the guard. The same model gives PID a Kp of 4.7 / 2 = 2.35
        // and a TI of 100 x 840 / 200 = 420.
        b.Add(TuningRule::Amigo,
              {{ControllerKind::PI, 0.15 / g + (0.35 - l * t / ((l + t) * (l + t))) * t / (g * l),
                0.35 * l + 13 * l * t * t / (t * t + 12 * l * t + 7 * l * l)},
               {ControllerKind::PID, (0.2 + 0.45 * t / l) / g, l * (0.4 * l + 0.8 * t) / (l + 0.1 * t),
                0.5 * l * t / (0.3 * l + t)}});
    } else {
        b.Refuse(TuningRule::Amigo, NoDeadTime);
    }

    // T is positive in a valid model, so the zero-sum refusal below needs an explicit λ of 0.
    const double lambda = in.lambdaMs.value_or(t);
    if (!std::isfinite(lambda) || lambda < 0) {
        b.Refuse(TuningRule::Lambda, "no aplicable: λ debe ser finito y no negativo");
    } else if (lambda + l == 0) {
        b.Refuse(TuningRule::Lambda, "no aplicable: sin tiempo muerto y con λ = 0");
    } else {
        b.Add(TuningRule::Lambda, {{ControllerKind::PI, t / (g * (lambda + l)), t}});
    }
}

void UltimateRules(const RuleInputs& in, Builder& b) {
    const char* refusal = nullptr;
    if (!in.ultimate) {
        refusal = NoUltimate;
    } else if (!std::isfinite(in.ultimate->ku) || !std::isfinite(in.ultimate->puMs) || in.ultimate->puMs < 0) {
        refusal = BadUltimate;
    }
    if (refusal != nullptr) {
        b.Refuse(TuningRule::ZnUltimate, refusal);
        b.Refuse(TuningRule::TyreusLuyben, refusal);
        return;
    }
    const double ku = in.ultimate->ku, pu = in.ultimate->puMs;
    // The calculator's factors and operations, so that the rows equal its own.
    b.Add(TuningRule::ZnUltimate, {{ControllerKind::P, 0.5 * ku},
                                   {ControllerKind::PI, 0.45 * ku, 0.83 * pu},
                                   {ControllerKind::PID, 0.588 * ku, 0.5 * pu, 0.125 * pu}});
    // Ku = 4 and Pu = 1000 give PI a Kp of 1.25 and PID about 1.82, both with TI 2200; PID's TD is
    // 158.73, stored as 159.
    b.Add(TuningRule::TyreusLuyben,
          {{ControllerKind::PI, ku / 3.2, 2.2 * pu}, {ControllerKind::PID, ku / 2.2, 2.2 * pu, pu / 6.3}});
}

}  // namespace

const char* RuleName(TuningRule rule) noexcept {
    switch (rule) {
        case TuningRule::ZnStep:
            return "zn_step";
        case TuningRule::CohenCoon:
            return "cohen_coon";
        case TuningRule::Simc:
            return "simc";
        case TuningRule::Amigo:
            return "amigo";
        case TuningRule::Lambda:
            return "lambda";
        case TuningRule::ZnUltimate:
            return "zn_ultimate";
        case TuningRule::TyreusLuyben:
            return "tyreus_luyben";
    }
    // Reached only by a value outside the enumerators; callers still get a valid, empty string.
    return "";
}

const char* KindName(ControllerKind kind) noexcept {
    switch (kind) {
        case ControllerKind::P:
            return "P";
        case ControllerKind::PI:
            return "PI";
        case ControllerKind::PID:
            return "PID";
    }
    return "";
}

RuleTable ComputeRules(const RuleInputs& in) {
    RuleTable table;
    Builder b(table);
    // The call order sets the table's order, as rows are only appended.
    ModelRules(in, b);
    UltimateRules(in, b);
    return table;
}

}  // namespace corvelan::analysis
