// The firmware itself, on the emulated board: its identification, a damaged
// command refused (the duty stays), and the command watchdog, timed by the
// board's own frames (one per 10 ms of emulated time).
#include <gtest/gtest.h>

#include <string>

#include "board/emulated_board.h"
#include "device/board.h"

namespace corvelan::device {
namespace {

using testing::BoardEmulatorAvailable;
using testing::EmulatedBoard;

#define SKIP_WITHOUT_EMULATOR() \
    if (!BoardEmulatorAvailable()) GTEST_SKIP() << "simavr or the AVR tool chain is missing"

MeasurementFrame Next(Board& board) {
    MeasurementFrame f;
    std::string error;
    EXPECT_EQ(board.NextFrame(f, 1000, error), Board::Wait::Frame) << error;
    return f;
}

TEST(BoardFirmware, IdentifiesItselfAndRefusesADamagedCommand) {
    SKIP_WITHOUT_EMULATOR();
    EmulatedBoard emulated;
    ASSERT_FALSE(emulated.Path().empty());
    Board board;
    std::string error;
    ASSERT_TRUE(board.Connect(emulated.Path(), error)) << error;
    EXPECT_EQ(board.Identity(), (BoardIdentity{"corvelan-placa", 1, 10, 2, 10}));

    // Garbage, then a full-duty command with one bit of its check wrong, a
    // digit changed under a good check, and a duty out of range: the duty
    // stays 0.
    std::string bad = DutyCommand(1024);
    bad[bad.size() - 2] ^= 1;
    std::string changed = DutyCommand(100);
    changed[3] = '9';
    for (int i = 0; i < 20; ++i) {
        const MeasurementFrame f = Next(board);
        EXPECT_EQ(f.duty, 0) << "frame " << f.seq;
        ASSERT_TRUE(board.SendRaw("\x13\xfe" "D,1024\n" + bad + changed + SealLine("D,2000"), error)) << error;
    }
    // A good command after all that is taken.
    ASSERT_TRUE(board.SendDuty(700, error)) << error;
    bool taken = false;
    for (int i = 0; i < 5 && !taken; ++i) taken = Next(board).duty == 700;
    EXPECT_TRUE(taken);
    EXPECT_EQ(board.Lost(), 0u);
}

TEST(BoardFirmware, WatchdogSetsDutyZeroWithin500msOfSilence) {
    SKIP_WITHOUT_EMULATOR();
    // In lockstep, so that each command lands in the tick after its frame
    // however loaded the machine: a late answer would count as the board's.
    EmulatedBoard emulated({"--speed", "0", "--wait-reply", "100"});
    Board board;
    std::string error;
    ASSERT_TRUE(board.Connect(emulated.Path(), error)) << error;
    MeasurementFrame f;
    for (int i = 0; i < 30; ++i) {
        f = Next(board);
        ASSERT_TRUE(board.SendDuty(kDutyFull, error)) << error;
    }
    const std::uint16_t lastCommand = f.seq;  // sent just after this frame
    // The trainer falls silent. Frames are the board's 10 ms ticks.
    int ticksToZero = -1;
    std::uint16_t charged = 0;
    for (int i = 0; i < 80 && ticksToZero < 0; ++i) {
        f = Next(board);
        if (f.duty == kDutyFull) charged = f.adc[0];
        if (f.duty == 0) ticksToZero = static_cast<std::uint16_t>(f.seq - lastCommand);
    }
    // The command lands during the tick after its frame, so the duty falls
    // in the 50th or 51st tick after that frame.
    EXPECT_GE(ticksToZero, 50);
    EXPECT_LE(ticksToZero, 51);
    // And the pin is low indeed: the capacitor discharges.
    for (int i = 0; i < 10; ++i) f = Next(board);
    EXPECT_LT(f.adc[0], charged);
    EXPECT_GT(charged, 300);
}

}  // namespace
}  // namespace corvelan::device
