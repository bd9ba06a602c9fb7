#pragma once
// A session with the RC board over a serial port: connect and identify,
// then one measurement frame per tick in, one duty command per tick out.
// Counts the frames lost (sequence gaps) and the lines refused. One thread
// uses a session at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "device/protocol.h"
#include "device/serialport.h"

namespace corvelan::device {

class Board {
public:
    explicit Board(std::unique_ptr<SerialPort> port = MakeSerialPort());
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Opens path and asks for the identification until it comes, within
    // waitMs (opening the port resets an Uno, and its boot loader takes
    // about two seconds). False, and a Spanish message, if the port cannot
    // be opened, nothing that answers is there, or it speaks another version
    // of the protocol.
    bool Connect(const std::string& path, std::string& error, int waitMs = 3000);
    bool Connected() const noexcept { return port_->IsOpen(); }
    const BoardIdentity& Identity() const noexcept { return identity_; }
    // Duty 0, then the port closed. Nothing if not connected.
    void Disconnect() noexcept;

    enum class Wait { Frame, Timeout, Failed };
    // The next measurement frame, within timeoutMs. Lines that are not one
    // are refused and counted; a sequence gap counts the frames lost.
    Wait NextFrame(MeasurementFrame& frame, int timeoutMs, std::string& error);
    bool SendDuty(std::uint16_t duty, std::string& error);
    // Bytes as they are, checked or not: what a damaged line does to the board.
    bool SendRaw(std::string_view bytes, std::string& error) { return port_->Write(bytes, error); }

    std::uint64_t Frames() const noexcept { return frames_; }
    std::uint64_t Lost() const noexcept { return lost_; }
    std::uint64_t Refused() const noexcept { return refused_ + splitter_.Overlong(); }
    // Starts the counts again (a new run).
    void ResetCounts() noexcept;
    // Drops what came in and was not taken: the next frame is a fresh one.
    void DropInput() noexcept;

    // The mean reading of channel over count frames at duty, after settle
    // frames: one level of a calibration (duty 0, then kDutyFull).
    bool MeasureLevel(std::uint16_t duty, int settle, int count, int channel, double& level, std::string& error,
                      int timeoutMs = 200);

private:
    // Reads what the port holds, within timeoutMs, into pending lines.
    long Pump(int timeoutMs, std::string& error);

    std::unique_ptr<SerialPort> port_;
    BoardIdentity identity_;
    LineSplitter splitter_;
    std::string pending_;  // whole lines not yet taken, each ending in '\n'
    bool haveSeq_ = false;
    std::uint16_t lastSeq_ = 0;
    std::uint64_t frames_ = 0, lost_ = 0, refused_ = 0;
};

}  // namespace corvelan::device
