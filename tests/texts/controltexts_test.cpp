// The words for the controller's form and for a step test without a model.
#include <gtest/gtest.h>

#include <string>

#include "core/formats.h"
#include "texts/controltexts.h"

namespace corvelan {
namespace {

// The process-wide decimal separator, restored at the end of the test.
class SeparatorTest : public ::testing::Test {
protected:
    // GoogleTest runs this after the test body even when an assertion has failed, so a comma left
    // in the global settings cannot reach the tests that follow in the same process.
    void TearDown() override { GetFormatSettings().DecimalSeparator = saved_; }
    // Read while the fixture is being built, before the body makes its first change.
    std::string saved_ = GetFormatSettings().DecimalSeparator;
};

TEST_F(SeparatorTest, DescriptionNamesWhatDiffersFromTheDefaults) {
    struct Row {
        PidOptions options;
        const char* point;
        const char* comma;
    };
    PidOptions pv, filter, half, zero, conditional, tracking, trackingDefault, trackingUnused, bumpless, all;
    pv.DOn = DerivativeOn::Measurement;
    filter.FilterMs = 50;
    half.SpWeight = 0.5;
    zero.SpWeight = 0;
    conditional.Windup = AntiWindup::Conditional;
    tracking.Windup = AntiWindup::BackCalculation;
    tracking.TrackingMs = 400;
    // TrackingMs keeps its default here, and the words then give the ratio Kp/Ki instead of a
    // time.
    trackingDefault.Windup = AntiWindup::BackCalculation;
    trackingUnused.TrackingMs = 400;  // no back-calculation: no tracking to name
    bumpless.Bumpless = true;
    all = tracking;
    all.DOn = DerivativeOn::Measurement;
    all.FilterMs = 50;
    all.SpWeight = 0.5;
    all.Bumpless = true;
    // The two text columns differ only where the set point weight is printed: 0.5 becomes "b 0,5",
    // and a weight of 0 still shows one decimal. The last row also fixes the order of the phrases.
    const Row rows[] = {
        {PidOptions{}, "", ""},
        {pv, "derivada sobre la medida", "derivada sobre la medida"},
        {filter, "Tf 50 ms", "Tf 50 ms"},
        {half, "b 0.5", "b 0,5"},
        {zero, "b 0.0", "b 0,0"},
        {conditional, "integración condicional", "integración condicional"},
        {tracking, "retrocálculo Tseg 400 ms", "retrocálculo Tseg 400 ms"},
        {trackingDefault, "retrocálculo Tseg = Kp/Ki", "retrocálculo Tseg = Kp/Ki"},
        {trackingUnused, "", ""},
        {bumpless, "sin salto", "sin salto"},
        {all, "derivada sobre la medida, Tf 50 ms, b 0.5, retrocálculo Tseg 400 ms, sin salto",
         "derivada sobre la medida, Tf 50 ms, b 0,5, retrocálculo Tseg 400 ms, sin salto"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(texts::DescribeControllerForm(r.options, "."), r.point);
        // From the second row on the global separator is "." at this point, so the comma can only
        // come from the argument.
        EXPECT_EQ(texts::DescribeControllerForm(r.options, ","), r.comma);
        GetFormatSettings().DecimalSeparator = ",";
        EXPECT_EQ(texts::DescribeControllerForm(r.options), r.comma) << "the operator's separator";
        GetFormatSettings().DecimalSeparator = ".";
        EXPECT_EQ(texts::DescribeControllerForm(r.options), r.point);
    }
}

TEST(IdentifyWords, EveryFaultIsTold) {
    using analysis::IdentifyError;
    EXPECT_STREQ(texts::IdentifyErrorText(IdentifyError::None), "");
    // The list is written by hand: a new enumerator has to be added here, or a missing text for it
    // goes unnoticed.
    for (IdentifyError e : {IdentifyError::BadRecord, IdentifyError::NoStep, IdentifyError::NoResponse,
                            IdentifyError::TooShort, IdentifyError::NoResponseYet}) {
        EXPECT_STRNE(texts::IdentifyErrorText(e), "") << static_cast<int>(e);
    }
}

}  // namespace
}  // namespace corvelan
