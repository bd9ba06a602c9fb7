/*
 * Feeds FixedKeysChanged a mask of fixed keys, the texts in the tuning boxes and a proposed Kp, TI
 * and TD, and compares the mask it returns. A key comes back set when it is in the fixed mask and
 * the proposal would alter what its box holds. Values are compared as the box would show them, so
 * a second test repeats the check with a decimal comma.
 */
#include "exercise/fixedtuning.h"

#include <gtest/gtest.h>

#include "exercise/exercise.h"
#include "support/decimal_separator.h"

namespace corvelan::exercise {
namespace {

// The enumerator's value is the bit position, so it must stay below the width of unsigned.
constexpr unsigned Bit(TuningKey key) { return 1u << static_cast<unsigned>(key); }
constexpr unsigned kKp = Bit(TuningKey::Kp), kTi = Bit(TuningKey::TiMs), kTd = Bit(TuningKey::TdMs),
                   kKi = Bit(TuningKey::Ki), kKd = Bit(TuningKey::Kd);

// Kp 8, TI 400, TD 0 with "Auto": the boxes as planta_oculta.toml leaves them.
TuningBoxTexts Pi() { return {"8.0", "400", "0", "20.0", "0.0", true}; }

TEST(FixedKeysChanged, OnlyAFixedKeyTheTuningWouldChange) {
    const std::optional<std::uint32_t> none;
    // An absent TI or TD counts as 0: TD fixed at 0 survives a PI row, TD fixed at 100 does not.
    // With "Auto", Ki is Kp over TI in seconds: 8 / 0.4 = 20 keeps the box, 8 / 0.5 = 16 changes
    // it.
    const struct Case {
        const char* what;
        unsigned fixed;
        TuningBoxTexts now;
        double kp;
        std::optional<std::uint32_t> tiMs, tdMs;
        unsigned changed;
    } cases[] = {
        {"TD fixed at 0, a PI row", kTd, Pi(), 1.2, 800, none, 0},
        {"TD fixed at 0, a P row", kTd, Pi(), 2.5, none, none, 0},
        {"TD fixed at 0, a PID row", kTd, Pi(), 1.2, 800, 150, kTd},
        {"TD fixed at 0, a PID row with TD 0", kTd, Pi(), 1.2, 800, 0, 0},
        {"TD fixed at 100, a PI row", kTd, {"8.0", "400", "100", "20.0", "0.8", true}, 1.2, 800, none, kTd},
        {"TI fixed, a P row writes 0", kTi, Pi(), 2.5, none, none, kTi},
        {"TI fixed, the same TI", kTi, Pi(), 3.0, 400, none, 0},
        {"Kp fixed, equal at five decimals", kKp, Pi(), 8.000004, 900, 50, 0},
        {"Kp fixed, a hundred-thousandth more", kKp, Pi(), 8.00001, 400, none, kKp},
        {"Kp and TD fixed, both change", kKp | kTd, Pi(), 1.2, 800, 150, kKp | kTd},
        {"Kp and TD fixed, only TD changes", kKp | kTd, Pi(), 8.0, 800, 150, kTd},
        {"nothing fixed", 0, Pi(), 1.2, 800, 150, 0},
        {"Ki fixed with Auto, the same derived Ki", kKi, Pi(), 8.0, 400, 100, 0},
        {"Ki fixed with Auto, another derived Ki", kKi, Pi(), 8.0, 500, none, kKi},
        // Explicit gains: "Usar" checks "Auto", and the fixed gain would follow TI or TD.
        {"Kd fixed without Auto", kKd, {"8.0", "400", "0", "20.0", "0.0", false}, 1.2, 800, none, kKd},
        {"Kp fixed without Auto, the same Kp", kKp, {"8.0", "400", "0", "3.0", "0.0", false}, 8.0, 800, none, 0},
        {"a fixed box that does not read", kTd, {"8.0", "400", "x", "20.0", "0.0", true}, 1.2, 800, none, kTd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedKeysChanged(c.fixed, c.now, c.kp, c.tiMs, c.tdMs), c.changed) << c.what;
    }
}

// The boxes hold the operator's separator; Kp goes through its own text.
TEST(FixedKeysChanged, ReadsTheBoxesInTheOperatorsSeparator) {
    test::DecimalSeparatorScope comma(",");
    const TuningBoxTexts now{"1,23457", "400", "0", "3,08643", "0,0", true};
    // 1.234567 rounds to 1,23457, the text in the box, and the absent TD matches its 0.
    EXPECT_EQ(FixedKeysChanged(kKp | kTd, now, 1.234567, 900, std::nullopt), 0u);
    EXPECT_EQ(FixedKeysChanged(kKp | kTd, now, 1.23458, 900, std::nullopt), kKp);
}

}  // namespace
}  // namespace corvelan::exercise
