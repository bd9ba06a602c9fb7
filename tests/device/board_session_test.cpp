// The board session over a scripted port: the identification found behind
// garbage and frames, frames counted, gaps counted as lost, the wrong
// protocol version and a silent port refused with their messages.
#include "device/board.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace corvelan::device {
namespace {

// Hands out one scripted chunk per read; what was written is kept.
struct ScriptedPort final : SerialPort {
    // Both pointers are borrowed: the board takes the port by unique_ptr, while the test keeps the
    // script and the written bytes as its own variables, to refill or inspect between calls.
    std::deque<std::string>* chunks;
    std::string* written;
    bool open = false;
    ScriptedPort(std::deque<std::string>* c, std::string* w) : chunks(c), written(w) {}
    bool Open(const std::string&, std::string&) override { return open = true; }
    void Close() noexcept override { open = false; }
    bool IsOpen() const noexcept override { return open; }
    bool Write(std::string_view bytes, std::string&) override {
        written->append(bytes);
        return true;
    }
    long Read(char* buffer, std::size_t size, int, std::string& error) override {
        // An empty script is a silent line, not an error: zero bytes, returned at once.
        if (chunks->empty()) return 0;
        // The marker stays in the queue, so each later read fails as well.
        if (chunks->front() == "EOF") {
            error = "cerrado";
            return -1;
        }
        const std::string c = chunks->front();
        chunks->pop_front();
        // A scripted chunk has to fit the caller's buffer, since it has already left the queue and
        // its tail would not be handed out later.
        const std::size_t n = std::min(size, c.size());
        c.copy(buffer, n);
        return static_cast<long>(n);
    }
    void Discard() noexcept override {}
};

TEST(DeviceBoard, ConnectsThroughGarbageAndCountsFrames) {
    // The identification is cut between the second and third chunks, so it is found only if a
    // partial line survives from one read to the next. Frame 6 comes before it and shows up in no
    // count below: after 7, frame 10 leaves a gap of 10 - 7 - 1 = 2.
    std::deque<std::string> chunks = {"\x7f\x12garbage*00\nM,5,0,0,0*", "00\n" + SealLine("M,6,0,1,2") + "I,corvelan-pl",
                                      "aca,1,10,2,10*82\n", SealLine("M,7,0,3,4") + "M,8,0,3,4*00\n" + SealLine("M,10,0,5,6"),
                                      "EOF"};
    std::string written;
    Board board(std::make_unique<ScriptedPort>(&chunks, &written));
    std::string error;
    ASSERT_TRUE(board.Connect("/dev/fake", error, 100)) << error;
    EXPECT_EQ(board.Identity().name, "corvelan-placa");
    EXPECT_EQ(written.substr(0, 5), "?*BD\n");

    MeasurementFrame f;
    ASSERT_EQ(board.NextFrame(f, 100, error), Board::Wait::Frame);
    EXPECT_EQ(f.seq, 7);
    ASSERT_EQ(board.NextFrame(f, 100, error), Board::Wait::Frame);
    EXPECT_EQ(f.seq, 10);
    EXPECT_EQ(f.adc[1], 6);
    EXPECT_EQ(board.Frames(), 2u);
    EXPECT_EQ(board.Lost(), 2u);     // 8 came damaged, 9 never
    EXPECT_EQ(board.Refused(), 1u);  // the damaged 8
    EXPECT_EQ(board.NextFrame(f, 100, error), Board::Wait::Failed);

    // Cleared so that what follows is the disconnection's output alone: a zero duty, sent even
    // though the last read failed.
    written.clear();
    board.Disconnect();
    EXPECT_EQ(written, DutyCommand(0));
    EXPECT_FALSE(board.Connected());
}

TEST(DeviceBoard, RefusesAnotherVersionAndSilence) {
    // Sealed with a right check, so only the version field, 2, can cause the refusal.
    std::deque<std::string> chunks = {SealLine("I,corvelan-placa,2,10,2,10")};
    std::string written;
    Board board(std::make_unique<ScriptedPort>(&chunks, &written));
    std::string error;
    EXPECT_FALSE(board.Connect("/dev/fake", error, 100));
    EXPECT_EQ(error, "la placa de /dev/fake habla la versión 2 del protocolo, y este programa la 1");
    EXPECT_FALSE(board.Connected());

    // The port reads this same queue, so refilling it scripts a second attempt on the same board.
    // A sound measurement frame is no substitute for an identification.
    chunks = {SealLine("M,1,0,0,0")};
    EXPECT_FALSE(board.Connect("/dev/fake", error, 60));
    EXPECT_EQ(error, "no responde ninguna placa en /dev/fake");
}

}  // namespace
}  // namespace corvelan::device
