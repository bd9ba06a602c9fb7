/*
 * Checks the Ziegler-Nichols rules at two levels: ZnCompute takes Ku and Pu as numbers,
 * ZnCalculate takes them as typed text and answers with an error message or with nothing. Both
 * fill a ZnSettings passed by reference, and the tables pin its gain and its whole-millisecond
 * times. The refusal tests load that struct with known values first, so a partial write on failure
 * shows. The text tests share a fixture that sets the decimal separator, because parsing must not
 * depend on it.
 */
#include "control/calculator.h"

#include <gtest/gtest.h>

#include <string>

#include "core/formats.h"
#include "support/decimal_separator.h"

namespace corvelan {
namespace {

// Inputs, then the settings expected. Times are in ms, and 0 stands for a time the controller type
// does not use as well as for one that comes out as 0.
struct ZnCase {
    ZnControllerType type;
    double ku, pu;
    double kp;
    std::uint32_t ti, td;
};

TEST(ZnCalculator, FactorsAndTiesToEven) {
    const ZnCase cases[] = {
        {ZnControllerType::P, 10, 1000, 5.0, 0, 0},
        {ZnControllerType::PI, 10, 1000, 4.5, 830, 0},
        {ZnControllerType::PID, 10, 1000, 5.88, 500, 125},
        {ZnControllerType::PID, 10, 1001, 5.88, 500, 125},  // 500.5 -> 500, 125.125 -> 125
        {ZnControllerType::PID, 10, 1003, 5.88, 502, 125},  // 501.5 -> 502
        {ZnControllerType::PID, 10, 5, 5.88, 2, 1},         // 2.5 -> 2, 0.625 -> 1
        {ZnControllerType::PID, 10, 20, 5.88, 10, 2},       // 2.5 -> 2
        {ZnControllerType::PI, 10, 1001, 4.5, 831, 0},      // 830.83 -> 831
        {ZnControllerType::PID, 0, 0, 0.0, 0, 0},
        {ZnControllerType::P, -4, 0, -2.0, 0, 0},  // no range on Ku
    };
    for (const ZnCase& c : cases) {
        SCOPED_TRACE("Ku " + std::to_string(c.ku) + " Pu " + std::to_string(c.pu));
        ZnSettings s;
        ASSERT_TRUE(ZnCompute(c.type, c.ku, c.pu, s));
        // Kp is a product of binary fractions, so a few units in the last place are allowed; the
        // times are integers and must match exactly.
        EXPECT_DOUBLE_EQ(s.Kp, c.kp);
        EXPECT_EQ(s.TI, c.ti);
        EXPECT_EQ(s.TD, c.td);
    }
}

// With Ku = 1 the gain is the factor itself, so exact equality tells 0.588 from a rounded 0.6. A
// Pu of 1200 separates the PI factors: 0.83 gives 996, a division by 1.2 would give 1000.
TEST(ZnCalculator, ExactFactorsNotTheirNeighbours) {
    ZnSettings s;
    ASSERT_TRUE(ZnCompute(ZnControllerType::PID, 1.0, 1200, s));
    EXPECT_EQ(s.Kp, 0.588);  // not 0.6
    ASSERT_TRUE(ZnCompute(ZnControllerType::PI, 1.0, 1200, s));
    EXPECT_EQ(s.TI, 996u);  // 0.83 x 1200, not 1200 / 1.2
}

TEST(ZnCalculator, PeriodsThatGiveNoTuningAreRefused) {
    // Values that no case here would produce, so any field written before the refusal is noticed.
    const ZnSettings before{1.5, 7, 9};
    struct Bad {
        ZnControllerType type;
        double pu;
    } cases[] = {
        {ZnControllerType::P, -1},            // a negative period is no measurement, whatever the type
        {ZnControllerType::PID, -1000},
        {ZnControllerType::PI, 2.6e9},        // TI 2158000000 > 2^31 - 1
        {ZnControllerType::PID, 4.3e9},       // TI 2150000000
        {ZnControllerType::PID, 1e300},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.pu);
        ZnSettings s = before;
        EXPECT_FALSE(ZnCompute(c.type, 10, c.pu, s));
        EXPECT_EQ(s.Kp, before.Kp);
        EXPECT_EQ(s.TI, before.TI);
        EXPECT_EQ(s.TD, before.TD);
    }
    // The largest period whose PID times still fit.
    ZnSettings s;
    // Half of 4294967294 is exactly 2147483647, which is 2^31 - 1, so the limit itself is
    // accepted.
    EXPECT_TRUE(ZnCompute(ZnControllerType::PID, 10, 4294967294.0, s));
    EXPECT_EQ(s.TI, 2147483647u);
    // A huge period is fine for P: it uses no time.
    EXPECT_TRUE(ZnCompute(ZnControllerType::P, 10, 1e300, s));
}

// GoogleTest builds a new fixture for each test, so a separator scope never carries over from one
// test to the next.
class ZnTextTest : public ::testing::Test {
protected:
    void SetSeparator(const char* sep) { separator_.Set(sep); }

private:
    test::DecimalSeparatorScope separator_;
};

TEST_F(ZnTextTest, EitherDecimalMarkUnderEitherLocale) {
    for (const char* sep : {".", ","}) {
        SetSeparator(sep);
        for (const char* ku : {"1.5", "1,5"}) {
            ZnSettings s;
            ASSERT_FALSE(ZnCalculate(ku, "1000", ZnControllerType::P, s).has_value()) << sep << " " << ku;
            // 0.5 x 1.5. Reading only the 1 would give 0.5, and skipping the mark would give 7.5.
            EXPECT_EQ(s.Kp, 0.75);
        }
    }
}

TEST_F(ZnTextTest, BlanksAroundANumberAreIgnored) {
    SetSeparator(",");
    ZnSettings s;
    ASSERT_FALSE(ZnCalculate(" 10", "1000 ", ZnControllerType::PID, s).has_value());
    EXPECT_EQ(s.Kp, 5.88);
    EXPECT_EQ(s.TI, 500u);
    EXPECT_EQ(s.TD, 125u);
}

TEST_F(ZnTextTest, HugeResultsThatStillApplyAreKept) {
    ZnSettings s;
    // Kp 6e8, Ki = 6e8 / 1 s, Kd = 6e8 x 0.25 s: within the largest gain, 1e9.
    ASSERT_FALSE(ZnCalculate("1e9", "2000", ZnControllerType::PID, s).has_value());
    EXPECT_EQ(s.TI, 1000u);
    // Half of 2e9 lands exactly on the largest gain, which is still accepted, and P ignores the
    // enormous period.
    ASSERT_FALSE(ZnCalculate("2e9", "1e300", ZnControllerType::P, s).has_value());
    EXPECT_EQ(s.Kp, 1e9);
}

// The rows also fix the order of the checks. With Ku 1e308 and Pu 3, Kp is already past the
// largest gain, yet the message names Ki, because a gain that overflows is reported first. With Pu
// 1000, TI is 500 ms and Ki = 5.88e307 / 0.5 s = 1.176e308 is still finite, so the message falls
// to Kp.
TEST_F(ZnTextTest, ErrorsNameTheTextAsTypedAndChangeNothing) {
    SetSeparator(",");
    struct Case {
        const char *ku, *pu;
        ZnControllerType type;
        const char* message;
    } cases[] = {
        {"10", "", ZnControllerType::P, "'' is not a valid floating point value"},  // Pu read before the type
        {"", "1000", ZnControllerType::PID, "'' is not a valid floating point value"},
        {"abc", "", ZnControllerType::PID, "'abc' is not a valid floating point value"},  // Ku first
        {"10", "1.234,5", ZnControllerType::PID, "'1.234,5' is not a valid floating point value"},
        {"10", "nan", ZnControllerType::PID, "'nan' is not a valid floating point value"},
        {"10", "-5", ZnControllerType::PID, "'-5' no es un período válido: escriba 0 ms o más"},
        {"10", " -5 ", ZnControllerType::P, "' -5 ' no es un período válido: escriba 0 ms o más"},
        {"10", "1e10", ZnControllerType::PID,
         "'1e10' es un período demasiado largo: TI y TD no pueden pasar de 2147483647 ms"},
        // Results that "Utilizar" could not apply.
        {"1e308", "3", ZnControllerType::PID,  // Ki = 5.88e307 / 0.002 s
         "Ku '1e308' y Pu '3' dan una ganancia Ki fuera de rango: no cabe en un número de coma flotante"},
        {"1e308", "2", ZnControllerType::PI,  // Ki = 4.5e307 / 0.002 s
         "Ku '1e308' y Pu '2' dan una ganancia Ki fuera de rango: no cabe en un número de coma flotante"},
        {"1e308", "100000", ZnControllerType::PID,  // Kd = 5.88e307 x 12.5 s
         "Ku '1e308' y Pu '100000' dan una ganancia Kd fuera de rango: no cabe en un número de coma flotante"},
        // Finite, but past the largest gain the loop takes.
        {"1e308", "1000", ZnControllerType::PID,
         "Ku '1e308' y Pu '1000' dan una ganancia Kp fuera de rango: pasa de 1000000000 en valor absoluto (con "
         "tanta ganancia, el menor error ya lleva la salida de 0 a 100 %)"},
        {"2e9", "1000", ZnControllerType::PID,  // Kp = 0.6 x 2e9
         "Ku '2e9' y Pu '1000' dan una ganancia Kp fuera de rango: pasa de 1000000000 en valor absoluto (con "
         "tanta ganancia, el menor error ya lleva la salida de 0 a 100 %)"},
    };
    for (const Case& c : cases) {
        ZnSettings s{3, 4, 5};
        const auto error = ZnCalculate(c.ku, c.pu, c.type, s);
        // Must stop the test here: the next line dereferences the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(error.has_value()) << c.ku << " / " << c.pu;
        EXPECT_EQ(*error, c.message);
        EXPECT_EQ(s.Kp, 3);
        EXPECT_EQ(s.TI, 4u);
        EXPECT_EQ(s.TD, 5u);
    }
}

}  // namespace
}  // namespace corvelan
