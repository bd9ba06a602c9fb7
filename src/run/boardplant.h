#pragma once
// The RC board as the loop's plant and the run's clock, for the window and
// corvelan-sim alike: a measurement frame before each tick (pv from the ADC,
// calibrated to 0-100 % of the supply), the tick's duty sent right after it.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "control/loop.h"
#include "device/board.h"
#include "run/stepping.h"

namespace corvelan::run {

// A run on the board stops after this long without a frame.
inline constexpr int kFrameTimeoutMs = 200;

// "la placa no envía medidas desde hace 200 ms".
std::string NoFramesText();

class BoardPlant final : public ExternalPlant, public TickPacer {
public:
    // channel: the ADC input read as pv (0 for A0, the first stage).
    BoardPlant(device::Board& board, ControlLoop& loop, int channel);

    PlantStepResult Step() noexcept override { return PlantStepResult{pv_, input_, 0.0}; }
    double SetInput(double input) noexcept override;

    bool BeforeTick(std::uint64_t) override;
    bool AfterTick(std::uint64_t k) override;

    // Duty 0 until the stages in use are at rest, the way a simulated run
    // starts.
    bool Rest(std::string& error);

    void SetChannel(int channel) noexcept { channel_ = channel; }
    int Channel() const noexcept { return channel_; }
    void SetCalibration(const device::Calibration& calibration) noexcept { calibration_ = calibration; }
    const device::Calibration& GetCalibration() const noexcept { return calibration_; }
    // A new run: no stop reason, no ticks, duty 0 to send.
    void Restart() noexcept;

    const std::string& StopReason() const noexcept { return stop_; }
    std::uint64_t Ticks() const noexcept { return ticks_; }

    // The session's counts as of the last frame, for another thread to read.
    struct Counts {
        std::uint64_t frames = 0, lost = 0, refused = 0;
    };
    Counts Published() const noexcept;
    // Copies the session's counts for Published (the thread that uses the board).
    void PublishCounts() noexcept;

private:
    device::Board& board_;
    ControlLoop& loop_;
    int channel_;
    device::Calibration calibration_;
    double pv_ = 0, input_ = 0;
    std::uint16_t duty_ = 0;
    std::string stop_;
    std::uint64_t ticks_ = 0;
    std::atomic<std::uint64_t> frames_{0}, lost_{0}, refused_{0};
};

// The board's frames as the loop's clock in the window: a thread of its own
// waits for each frame, runs one tick of the loop and sends its duty back.
// The loop's periodic timer is not started while this clock is set.
class BoardClock final : public TickClock {
public:
    BoardClock(BoardPlant& plant, device::Board& board, ControlLoop& loop) : plant_(plant), board_(board), loop_(loop) {}
    ~BoardClock() { Stop(); }
    BoardClock(const BoardClock&) = delete;
    BoardClock& operator=(const BoardClock&) = delete;

    // Drops what the board sent before the run and starts the thread.
    void Start() noexcept override;
    // Returns when the thread has ended; the board is left at duty 0.
    void Stop() noexcept override;

    // Why the board ended the last run; "" when it did not. Read after Stop.
    const std::string& StopReason() const noexcept { return plant_.StopReason(); }
    // True once, when the board ended the run by itself (no frame in time,
    // the port failed): the window polls it, and then stops the run. A flag
    // rather than a call into the window from the clock's thread, as with
    // the loop's own tick hand-off.
    bool TakeStoppedByBoard() noexcept { return stoppedByBoard_.exchange(false, std::memory_order_acq_rel); }

private:
    void Run() noexcept;

    BoardPlant& plant_;
    device::Board& board_;
    ControlLoop& loop_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stoppedByBoard_{false};
};

}  // namespace corvelan::run
