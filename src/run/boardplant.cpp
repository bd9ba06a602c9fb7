#include "boardplant.h"

namespace corvelan::run {

namespace {
// Before a run: duty 0 until the reading is this close to the bottom.
constexpr double kRestPercent = 0.5;
constexpr int kRestMaxTicks = 3000;
}  // namespace

std::string NoFramesText() {
    return "la placa no envía medidas desde hace " + std::to_string(kFrameTimeoutMs) + " ms";
}

BoardPlant::BoardPlant(device::Board& board, ControlLoop& loop, int channel)
    : board_(board), loop_(loop), channel_(channel) {}

double BoardPlant::SetInput(double input) noexcept {
    input_ = input;
    // The schedule's loads land on the loop's own plant: added here to
    // the output, where they enter the plant as on the simulated one.
    const double load = loop_.Plant() != nullptr ? loop_.Plant()->GetLoad() : 0.0;
    duty_ = device::DutyOfPercent(input + load);
    return load;
}

bool BoardPlant::BeforeTick(std::uint64_t) {
    device::MeasurementFrame frame;
    std::string error;
    const device::Board::Wait w = board_.NextFrame(frame, kFrameTimeoutMs, error);
    PublishCounts();
    switch (w) {
        case device::Board::Wait::Frame:
            pv_ = calibration_.PercentOfCount(frame.adc[static_cast<std::size_t>(channel_)]);
            return true;
        case device::Board::Wait::Timeout:
            stop_ = NoFramesText();
            return false;
        case device::Board::Wait::Failed:
            stop_ = error;
            return false;
    }
    return false;
}

bool BoardPlant::AfterTick(std::uint64_t k) {
    std::string error;
    ticks_ = k;
    if (board_.SendDuty(duty_, error)) return true;
    stop_ = error;
    return false;
}

bool BoardPlant::Rest(std::string& error) {
    for (int i = 0; i < kRestMaxTicks; ++i) {
        if (!board_.SendDuty(0, error)) return false;
        device::MeasurementFrame frame;
        const device::Board::Wait w = board_.NextFrame(frame, kFrameTimeoutMs, error);
        if (w == device::Board::Wait::Timeout) error = "la placa no envía medidas";
        if (w != device::Board::Wait::Frame) return false;
        // The stages in use only: an input left open reads anything.
        bool atRest = true;
        for (int c = 0; c <= channel_ && c < frame.channels; ++c) {
            atRest = atRest && calibration_.PercentOfCount(frame.adc[static_cast<std::size_t>(c)]) < kRestPercent;
        }
        if (atRest) return true;
    }
    error = "la placa no se descarga con el ciclo 0 (¿cableado?)";
    return false;
}

void BoardPlant::Restart() noexcept {
    stop_.clear();
    ticks_ = 0;
    pv_ = input_ = 0;
    duty_ = 0;
}

BoardPlant::Counts BoardPlant::Published() const noexcept {
    return Counts{frames_.load(std::memory_order_relaxed), lost_.load(std::memory_order_relaxed),
                  refused_.load(std::memory_order_relaxed)};
}

void BoardPlant::PublishCounts() noexcept {
    frames_.store(board_.Frames(), std::memory_order_relaxed);
    lost_.store(board_.Lost(), std::memory_order_relaxed);
    refused_.store(board_.Refused(), std::memory_order_relaxed);
}

void BoardClock::Start() noexcept {
    if (thread_.joinable()) return;
    plant_.Restart();
    // Frames that waited since the last run would be ticked at once, faster
    // than the board's own tick.
    board_.DropInput();
    board_.ResetCounts();
    plant_.PublishCounts();
    stop_.store(false);
    stoppedByBoard_.store(false);
    thread_ = std::thread([this] { Run(); });
}

void BoardClock::Stop() noexcept {
    if (!thread_.joinable()) return;
    stop_.store(true);
    thread_.join();
}

void BoardClock::Run() noexcept {
    std::uint64_t k = 0;
    bool byBoard = false;
    while (!stop_.load()) {
        if (!plant_.BeforeTick(k + 1)) {
            byBoard = true;
            break;
        }
        ++k;
        loop_.LoopTimerCallback();
        if (!plant_.AfterTick(k)) {
            byBoard = true;
            break;
        }
    }
    std::string ignored;
    board_.SendDuty(0, ignored);
    // A stop asked for while a frame was late is the operator's, not the board's.
    if (byBoard && !stop_.load()) stoppedByBoard_.store(true, std::memory_order_release);
}

}  // namespace corvelan::run
