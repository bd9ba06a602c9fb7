// The board's line protocol: lines the firmware sent, taken as they came,
// and the damaged and foreign lines a connection may carry, refused whole.
#include "device/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvelan::device {
namespace {

TEST(DeviceProtocol, ReadsTheFirmwaresOwnLines) {
    // Captured from the firmware running in the emulator.
    const std::optional<MeasurementFrame> m = ParseMeasurement("M,1,1024,6,0*18");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->seq, 1);
    EXPECT_EQ(m->duty, 1024);
    EXPECT_EQ(m->channels, 2);
    EXPECT_EQ(m->adc[0], 6);
    EXPECT_EQ(m->adc[1], 0);
    EXPECT_EQ(ParseIdentity("I,corvelan-placa,1,10,2,10*82"), (BoardIdentity{"corvelan-placa", 1, 10, 2, 10}));
    // A carriage return before the line feed is allowed.
    EXPECT_TRUE(ParseMeasurement("M,0,0,0,0*0A\r"));
}

TEST(DeviceProtocol, SealedLinesReadBack) {
    const std::string line = SealLine("M,65535,512,1023,7,9");
    EXPECT_EQ(line.back(), '\n');
    const std::optional<MeasurementFrame> m = ParseMeasurement(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->seq, 65535);
    EXPECT_EQ(m->channels, 3);
    EXPECT_EQ(m->adc[2], 9);
    EXPECT_EQ(IdentifyRequest(), "?*BD\n");
    EXPECT_EQ(DutyCommand(512), SealLine("D,512"));
    EXPECT_EQ(DutyCommand(5000), SealLine("D,1024"));
}

TEST(DeviceProtocol, RefusesDamagedAndForeignLines) {
    const std::vector<std::string> refused = {
        "",
        "M,1,1024,6,0*19",        // check off by one
        "M,1,1024,7,0*18",        // a digit changed under the same check
        "M,1,1024,6,0*1",         // check cut
        "M,1,1024,6,0*x8",        // check not hex
        "M,1,1024,6,0*18x",       // trailing byte
        "M,1,1024,6,0",           // no check
        ",1,1024,6,0*18",         // tag lost
        SealLine("M,1,1025,6,0"),  // duty above full
        SealLine("M,1,1024"),      // no channel
        SealLine("M,1,1024,6,0,1,2,3"),  // more channels than the protocol has
        SealLine("M,70000,0,0"),   // sequence out of range
        SealLine("M,-1,0,0"),      // sign
        SealLine("M,1,0, 5"),      // blank
        SealLine("M,1,0,,5"),      // empty field
        SealLine("I,corvelan-placa,1,10,2,10"),  // an identification is no frame
        SealLine("D,512"),
        "\x01\xff\x8a" "M,0,0,0,0*0A",  // garbage glued before a good line
    };
    for (std::string line : refused) {
        if (!line.empty() && line.back() == '\n') line.pop_back();
        EXPECT_FALSE(ParseMeasurement(line)) << line;
    }
    for (std::string line : {SealLine("I,,1,10,2,10"), SealLine("I,x,1,10,0,10"), SealLine("I,x,1,0,2,10"),
                             SealLine("I,x,1,10,2"), SealLine("I,x,1,10,2,10,5"), std::string("I,corvelan-placa,1,10,2,10*83\n"),
                             SealLine("M,0,0,0,0")}) {
        line.pop_back();
        EXPECT_FALSE(ParseIdentity(line)) << line;
    }
}

TEST(DeviceProtocol, DutyAndSequenceArithmetic) {
    EXPECT_EQ(DutyOfPercent(0), 0);
    EXPECT_EQ(DutyOfPercent(-3), 0);
    EXPECT_EQ(DutyOfPercent(50), 512);
    EXPECT_EQ(DutyOfPercent(0.05), 1);  // 0.512 rounds up
    EXPECT_EQ(DutyOfPercent(99.99), 1024);
    EXPECT_EQ(DutyOfPercent(150), 1024);
    EXPECT_EQ(FramesLost(4, 5), 0u);
    EXPECT_EQ(FramesLost(4, 7), 2u);
    EXPECT_EQ(FramesLost(65535, 0), 0u);
    EXPECT_EQ(FramesLost(65534, 1), 2u);
    const Calibration c{12, 1012};
    EXPECT_DOUBLE_EQ(c.Percent(12), 0);
    EXPECT_DOUBLE_EQ(c.Percent(512), 50);
    EXPECT_DOUBLE_EQ(c.PercentOfCount(511), 49.95);
    EXPECT_FALSE((Calibration{500, 500}).Valid());
}

TEST(DeviceProtocol, SplitterDropsOverlongLinesWhole) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    const auto take = [&](std::string_view l) { lines.emplace_back(l); };
    splitter.Feed("M,0,0,0,0*0A\nM,1,", take);
    splitter.Feed(std::string(200, 'x') + "\nM,2,0,0,0*", take);
    splitter.Feed("B3\n", take);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "M,0,0,0,0*0A");
    EXPECT_EQ(lines[1], "M,2,0,0,0*B3");
    EXPECT_EQ(splitter.Overlong(), 1u);
}

}  // namespace
}  // namespace corvelan::device
