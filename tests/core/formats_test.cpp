/*
 * Pins down how numbers turn into text and back. The format tests cover fixed patterns with a
 * least and a greatest number of decimals, a readable form that switches to powers of ten, and a
 * short text that reads back as the same double. The parse tests demand that the whole text be one
 * number in range, and that a refused float leave its target untouched. The fixture sets the
 * decimal separator, while the round-trip test passes its own point to ParseFloat.
 */
#include "core/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/decimal_separator.h"

namespace corvelan {
namespace {

class FormatsTest : public ::testing::Test {
protected:
    void UseDecimal(const char* sep) { separator_.Set(sep); }

private:
    test::DecimalSeparatorScope separator_;
};

TEST_F(FormatsTest, PatternsRoundHalfAwayOnTheDecimalForm) {
    UseDecimal(".");
    struct Case {
        double value;
        int minDec, maxDec;
        const char* text;
    };
    // Rounding works on the decimal digits a person sees, not on the binary value: 2.675 is stored
    // slightly below itself, yet two decimals give 2.68, and 0.15 gives 0.2. The minimum pads (8
    // becomes 8.0), and the maximum adds no trailing zeros (0.8 stays 0.8 with five allowed). A
    // value that rounds to zero loses its minus sign, as -0.04 does.
    const Case cases[] = {
        {8, 1, 1, "8.0"},          {12.34, 1, 1, "12.3"},     {0, 1, 1, "0.0"},
        {62.5, 1, 2, "62.5"},      {0.125, 1, 2, "0.13"},     {1000.0 / 1200.0, 1, 2, "0.83"},
        {0.15, 1, 1, "0.2"},       {2.675, 1, 2, "2.68"},     {-0.125, 1, 2, "-0.13"},
        {8, 1, 5, "8.0"},          {0.8, 1, 5, "0.8"},        {20, 1, 5, "20.0"},
        {1.0 / 3.0, 1, 5, "0.33333"}, {0.72592128, 1, 5, "0.72592"}, {0.01, 1, 3, "0.01"},
        {99.95, 1, 1, "100.0"},    {9.999999, 1, 2, "10.0"},  {-0.04, 1, 1, "0.0"},
        {-0.0, 1, 1, "0.0"},       {-12.345, 1, 2, "-12.35"}, {1e20, 1, 1, "100000000000000000000.0"},
        {1e-20, 1, 5, "0.0"},      {123456.5, 1, 1, "123456.5"}, {5e-6, 1, 5, "0.00001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(c.value, c.minDec, c.maxDec), c.text) << c.value;
    }
    EXPECT_EQ(FormatF1(8), "8.0");
    EXPECT_EQ(FormatF2(0.125), "0.13");
    EXPECT_EQ(FormatF3(0.065), "0.065");
    EXPECT_EQ(FormatF5(1.0 / 3.0), "0.33333");
}

TEST_F(FormatsTest, UsesTheLocaleSeparator) {
    UseDecimal(",");
    EXPECT_EQ(FormatF1(8), "8,0");
    EXPECT_EQ(FormatF5(0.735), "0,735");
    UseDecimal("\xD9\xAB");  // Arabic decimal separator, two bytes
    // The literal is split because a hex escape takes every hex digit that follows it: joined, the
    // 5 would become part of the escape.
    EXPECT_EQ(FormatF1(2.5), "2\xD9\xAB" "5");
}

// Fixed while a person can read it at a glance; a power of ten where the
// fixed text would run to hundreds of digits or read as 0.
TEST_F(FormatsTest, ReadableNumbersKeepFewDigits) {
    // In these rows fixed text runs from 0.0001 to just under 1e10: 9999999999.4 prints all its
    // whole digits, while 1e10 becomes a power.
    const struct {
        double value;
        int maxDecimals;
        const char* point;
        const char* comma;
    } cases[] = {
        {10, 4, "10", "10"},
        {2.5, 3, "2.5", "2,5"},
        {1e9, 4, "1000000000", "1000000000"},
        {9999999999.4, 0, "9999999999", "9999999999"},
        {1e10, 4, "1e10", "1e10"},
        {1e308, 4, "1e308", "1e308"},
        {std::numeric_limits<double>::max(), 4, "1,798e308", "1,798e308"},
        {-2.5e12, 3, "-2.5e12", "-2,5e12"},
        {0.0001, 4, "0.0001", "0,0001"},
        {0.00001, 4, "1e-5", "1e-5"},
        {2.5e-7, 3, "2.5e-7", "2,5e-7"},
        {0, 4, "0", "0"},
    };
    for (const auto& c : cases) {
        UseDecimal(".");
        std::string point = c.point;
        // The row for the largest double is written with a comma in both columns; this turns it
        // into the expected point form.
        if (const std::size_t at = point.find(','); at != std::string::npos) point[at] = '.';
        EXPECT_EQ(FormatReadable(c.value, c.maxDecimals), point) << c.value;
        UseDecimal(",");
        EXPECT_EQ(FormatReadable(c.value, c.maxDecimals), c.comma) << c.value;
    }
}

TEST_F(FormatsTest, FixDecimalSeparator) {
    struct Case {
        const char* sep;
        const char* in;
        const char* out;
    };
    // Where a text has two marks, the first becomes the separator and the second stays, so 1.234,5
    // turns into 1,234,5 under a comma, a text ParseFloat refuses.
    const Case cases[] = {
        {",", "1.5", "1,5"},  {",", "1,5", "1,5"}, {".", "1,5", "1.5"},
        {",", "1.234,5", "1,234,5"}, {"'", "1.5,2", "1'5,2"}, {".", "1.5", "1.5"},
    };
    for (const Case& c : cases) {
        UseDecimal(c.sep);
        EXPECT_EQ(FixDecimalSeparator(c.in), c.out) << c.sep << " " << c.in;
    }
}

TEST_F(FormatsTest, ParseFloatAcceptsOnlyWholeFiniteNumbers) {
    struct Case {
        const char* sep;
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {".", "2.5", true, 2.5},   {",", "2,5", true, 2.5},     {",", "2.5", false, 0},
        {".", "2,5", false, 0},    {".", "-0.5", true, -0.5},   {".", "+3", true, 3},
        {".", "1e3", true, 1000},  {".", ".5", true, 0.5},      {".", "", false, 0},
        {".", "abc", false, 0},    {".", "1.5x", false, 0},     {".", " 1", false, 0},
        {".", "nan", false, 0},    {".", "inf", false, 0},      {".", "-inf", false, 0},
        {".", "1e999", false, 0},  {".", "0x10", false, 0},     {",", "1,234,5", false, 0},
        {".", "+-1", false, 0},    {".", "--1", false, 0},      {".", "-", false, 0},
    };
    for (const Case& c : cases) {
        UseDecimal(c.sep);
        // No row expects -99, so it exposes both a success that wrote nothing and a failure that
        // wrote something.
        double v = -99;
        EXPECT_EQ(ParseFloat(c.text, v), c.ok) << c.sep << " '" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, -99) << "a failed parse leaves the target alone";
        }
    }
}

TEST_F(FormatsTest, ParseInt32Range) {
    std::int32_t v = 0;
    // Leading zeros do not mean octal, which would give 256.
    EXPECT_TRUE(ParseInt32("0400", v));
    EXPECT_EQ(v, 400);
    EXPECT_TRUE(ParseInt32("-5", v));
    EXPECT_EQ(v, -5);
    EXPECT_TRUE(ParseInt32("2147483647", v));
    EXPECT_TRUE(ParseInt32("-2147483648", v));
    for (const char* bad : {"", "2147483648", "99999999999", "1.0", "1,0", "12a", " 1", "+", "+-1"}) {
        EXPECT_FALSE(ParseInt32(bad, v)) << bad;
    }
}

TEST_F(FormatsTest, ShortestDoubleRoundTrips) {
    for (double v : {0.1, 1.0 / 3.0, 100.0, 5e-324, 39.9, -0.0}) {
        const std::string s = ShortestDouble(v);
        double back = 0;
        ASSERT_TRUE(ParseFloat(s, back, ".")) << s;
        // -0.0 compares equal to 0.0, so the equality check below cannot see a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
        EXPECT_EQ(back, v) << s;
    }
    EXPECT_EQ(ShortestDouble(39.9), "39.9");
}

}  // namespace
}  // namespace corvelan
