/*
 * Turns the port's byte stream into a session: bytes read are cut into lines, whole lines queue in
 * pending_, and the queue is parsed for an identification while connecting and for measurement
 * frames afterwards. Connect has to come first, since it opens the port, drops leftovers and
 * stores the identity that MeasureLevel checks its channel against. NextFrame keeps the last
 * sequence number to count gaps, and ResetCounts and DropInput make it forget that number.
 */
#include "board.h"

#include <chrono>

namespace corvelan::device {

namespace {
using Clock = std::chrono::steady_clock;

// Rounds down and stops at 0, so 0.9 ms left already counts as expired and the port is not handed
// a negative wait.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

Board::Board(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

Board::~Board() { Disconnect(); }

// Passes on Read's result: the bytes read, 0 for none in time, negative for a failure. One read
// may hold several lines or part of one; an unfinished line waits in splitter_ for the next call.
long Board::Pump(int timeoutMs, std::string& error) {
    char buffer[256];
    const long n = port_->Read(buffer, sizeof buffer, timeoutMs, error);
    if (n > 0) {
        splitter_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), [&](std::string_view line) {
            pending_.append(line);
            pending_.push_back('\n');
        });
    }
    return n;
}

bool Board::Connect(const std::string& path, std::string& error, int waitMs) {
    Disconnect();
    if (!port_->Open(path, error)) return false;
    port_->Discard();
    splitter_.Clear();
    pending_.clear();
    ResetCounts();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    Clock::time_point nextAsk = Clock::now();
    while (true) {
        if (Clock::now() >= nextAsk) {
            // Asked again: the first request may reach a board still booting.
            if (!port_->Write(IdentifyRequest(), error)) break;
            nextAsk = Clock::now() + std::chrono::milliseconds(250);
        }
        const int left = MsLeft(deadline);
        if (left == 0) {
            error = "no responde ninguna placa en " + path;
            break;
        }
        // Slices of at most 50 ms bring the loop back in time to repeat the request every 250 ms
        // while nothing arrives.
        if (Pump(std::min(left, 50), error) < 0) break;
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::optional<BoardIdentity> id = ParseIdentity(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
            if (!id) continue;  // frames, or garbage from before the connection
            if (id->version != kProtocolVersion) {
                error = "la placa de " + path + " habla la versión " + std::to_string(id->version) +
                        " del protocolo, y este programa la " + std::to_string(kProtocolVersion);
                port_->Close();
                return false;
            }
            identity_ = *id;
            pending_.clear();
            return true;
        }
    }
    port_->Close();
    return false;
}

void Board::Disconnect() noexcept {
    if (!port_->IsOpen()) return;
    std::string ignored;
    // The board's own watchdog sets duty 0 in 500 ms anyway.
    SendDuty(0, ignored);
    port_->Close();
}

void Board::ResetCounts() noexcept {
    haveSeq_ = false;
    frames_ = lost_ = refused_ = 0;
}

// Input waits in three places: the port's buffer, the half line in splitter_ and the whole lines
// in pending_. The sequence is forgotten too, or the frames dropped here would count as lost.
void Board::DropInput() noexcept {
    port_->Discard();
    splitter_.Clear();
    pending_.clear();
    haveSeq_ = false;
}

Board::Wait Board::NextFrame(MeasurementFrame& frame, int timeoutMs, std::string& error) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        std::size_t end;
        // Queued lines are used before the clock is read, so a frame already here is returned even
        // with timeoutMs 0.
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::optional<MeasurementFrame> f = ParseMeasurement(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
            if (!f) {
                ++refused_;
                continue;
            }
            if (haveSeq_) lost_ += FramesLost(lastSeq_, f->seq);
            haveSeq_ = true;
            lastSeq_ = f->seq;
            ++frames_;
            frame = *f;
            return Wait::Frame;
        }
        const int left = MsLeft(deadline);
        if (left == 0) return Wait::Timeout;
        if (Pump(left, error) < 0) return Wait::Failed;
    }
}

bool Board::SendDuty(std::uint16_t duty, std::string& error) { return port_->Write(DutyCommand(duty), error); }

bool Board::MeasureLevel(std::uint16_t duty, int settle, int count, int channel, double& level, std::string& error,
                         int timeoutMs) {
    if (channel < 0 || channel >= identity_.channels || count <= 0) {
        error = "la placa no tiene el canal " + std::to_string(channel);
        return false;
    }
    double sum = 0;
    // With settle 5 and count 10, 15 frames are taken and the last 10 averaged. The duty is sent
    // again before each one, so the board's watchdog has no long silence to act on.
    for (int i = 0; i < settle + count; ++i) {
        if (!SendDuty(duty, error)) return false;
        MeasurementFrame f;
        const Wait w = NextFrame(f, timeoutMs, error);
        // NextFrame leaves error untouched on a timeout; after a failure the port's own message
        // stands.
        if (w == Wait::Timeout) error = "la placa no envía medidas";
        if (w != Wait::Frame) return false;
        if (i >= settle) sum += f.adc[static_cast<std::size_t>(channel)];
    }
    level = sum / count;
    return true;
}

}  // namespace corvelan::device
