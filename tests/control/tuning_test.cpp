/*
 * Checks the guards between the tuning boxes and the control loop: a gain set is accepted or
 * refused with an exact message, and typed gains and times are parsed once their outer blanks are
 * dropped. The first test takes Ki and Kd as given or from DeriveGains and hands them with Kp to
 * CheckGainSet; the second calls the two text parsers directly. An empty optional means accepted,
 * a string is the refusal. Both tests run under point and comma, set through the shared fixture.
 */
#include "control/tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/formats.h"
#include "support/decimal_separator.h"

namespace corvelan {
namespace {

class TuningTextTest : public ::testing::Test {
protected:
    void SetSeparator(const char* sep) { separator_.Set(sep); }

private:
    test::DecimalSeparatorScope separator_;
};

constexpr double kMax = std::numeric_limits<double>::max();

// Sets whose gains would put an infinity (and then NaN) into the loop, or
// whose box text would not read back at the next "Aplicar".
TEST_F(TuningTextTest, GainSetsTheLoopMustNotGet) {
    struct Case {
        const char* name;
        double kp;
        bool derive;
        // Doubles, so that one pair of fields serves both kinds of row: a time such as 2147483647
        // is held exactly, and an explicit gain can be as large as kMax.
        double tiOrKi, tdOrKd;  // TI and TD in ms when derived, else Ki and Kd
        std::optional<std::string> message;  // nullopt: accepted
    };
    const char* const kpTooLarge = "La ganancia Kp se sale de rango: escrita en su casilla no se podría volver a leer";
    const char* const kiInf = "La ganancia Ki se sale de rango: no cabe en un número de coma flotante";
    const char* const kdInf = "La ganancia Kd se sale de rango: no cabe en un número de coma flotante";
    const char* const kHugeWhy =
        "pasa de 1000000000 en valor absoluto (con tanta ganancia, el menor error ya lleva la salida de 0 a 100 %)";
    const std::string kpHuge = "La ganancia Kp se sale de rango: " + std::string(kHugeWhy);
    // The rows also fix which refusal wins. Kp 1e306 with TI 1 ms gives Ki 1e306 / 0.001 = 1e309,
    // past the largest double (about 1.8e308), so the infinite Ki is named although Kp is itself
    // past 1e9. The 1e9 limit includes its end: 1e9 passes, 1000000000.5 does not. A TI of 0 must
    // not make Ki infinite: with Kp 1e308 and TD 2 s the message is about Kd.
    const Case cases[] = {
        {"Kp 1e306, TI 1 ms", 1e306, true, 1, 100, kiInf},
        {"Kp 1e308, TI 400 ms", 1e308, true, 400, 100, kiInf},
        {"Kp -1e308, TI 400 ms", -1e308, true, 400, 0, kiInf},
        {"Kp 1e308, TD 2 s", 1e308, true, 0, 2000, kdInf},
        {"largest Kp", kMax, true, 0, 0, kpTooLarge},  // 15 digits round up past the largest double
        {"largest Ki", 1, false, kMax, 0, "La ganancia Ki se sale de rango: escrita en su casilla no se podría volver a leer"},
        {"most negative Kd", 1, false, 0, -kMax,
         "La ganancia Kd se sale de rango: escrita en su casilla no se podría volver a leer"},
        {"Kd NaN", 1, false, 0, std::nan(""), "La ganancia Kd se sale de rango: no es un número"},
        {"defaults", 8, true, 400, 100, std::nullopt},
        // Finite and readable, but a product of the loop (Kp x error, ...)
        // would overflow, or be a number past reading: refused past 1e9.
        {"Kp 1e300, TI 1 ms, TD 1 s", 1e300, true, 1, 1000, kpHuge},
        {"Kp just under the largest double", 1.7976931348623e308, true, 0, 0, kpHuge},
        {"Kp just over 1e9", 1000000000.5, true, 0, 0, kpHuge},
        {"Kp at 1e9", 1e9, true, 0, 0, std::nullopt},
        {"Kp -1e9, explicit -1e9 and 1e9", -1e9, false, -1e9, 1e9, std::nullopt},
        {"Kd derived past 1e9", 500, true, 0, 2147483647u, "La ganancia Kd se sale de rango: " + std::string(kHugeWhy)},
        {"explicit Ki past 1e9", 1, false, -1.5e9, 0, "La ganancia Ki se sale de rango: " + std::string(kHugeWhy)},
        {"zero and negative gains", 0, false, -5, 0, std::nullopt},
    };
    for (const char* sep : {".", ","}) {
        SetSeparator(sep);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", separator " + sep);
            DerivedGains g{c.tiOrKi, c.tdOrKd};
            // The casts belong to derived rows only: an explicit gain such as -5 or kMax does not
            // fit an unsigned 32-bit integer, and converting it would be undefined.
            if (c.derive) g = DeriveGains(c.kp, static_cast<std::uint32_t>(c.tiOrKi), static_cast<std::uint32_t>(c.tdOrKd));
            const std::optional<std::string> error = CheckGainSet(c.kp, g.Ki, g.Kd);
            if (!c.message) {
                EXPECT_FALSE(error.has_value()) << *error;
            } else {
                // Stops here on an unexpected acceptance, since the next line reads the optional's
                // string.
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(*error, c.message);
            }
        }
    }
}

TEST_F(TuningTextTest, BlanksAroundANumberAreIgnoredAndQuotedAsTyped) {
    for (const char* sep : {".", ","}) {
        SetSeparator(sep);
        SCOPED_TRACE(sep);
        double gain = 0;
        for (const char* text : {" 2,5", "2.5 ", "\t2,5\t", "  +2.5  "}) {
            // Cleared before each text, or the 2.5 left by the previous one would hide a parse
            // that wrote nothing.
            gain = 0;
            EXPECT_FALSE(ParseGainText(text, gain).has_value()) << text;
            EXPECT_EQ(gain, 2.5) << text;
        }
        std::uint32_t ms = 0;
        for (const char* text : {" 400", "400 ", " \t0400 "}) {
            ms = 0;
            EXPECT_FALSE(ParseTimeText(text, ms).has_value()) << text;
            EXPECT_EQ(ms, 400u) << text;
        }
        EXPECT_EQ(ParseGainText("2 5", gain), "'2 5' is not a valid floating point value");
        EXPECT_EQ(ParseGainText("  ", gain), "'  ' is not a valid floating point value");
        EXPECT_EQ(ParseGainText(" x ", gain), "' x ' is not a valid floating point value");
        EXPECT_EQ(ParseTimeText(" 4 00", ms), "' 4 00' is not a valid integer value");
        EXPECT_EQ(ParseTimeText("2.5 ", ms), "'2.5 ' is not a valid integer value");
        // -5 is a whole number, so it gets the range message and not the one for a malformed
        // integer.
        EXPECT_EQ(ParseTimeText(" -5", ms), "' -5' no es un tiempo válido: escriba de 0 a 2147483647 ms");
        EXPECT_EQ(ParseTimeText("-5", ms), "'-5' no es un tiempo válido: escriba de 0 a 2147483647 ms");
        EXPECT_EQ(ms, 400u) << "a refused text leaves the value alone";
    }
}

}  // namespace
}  // namespace corvelan
