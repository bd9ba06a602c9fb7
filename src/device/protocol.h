#pragma once
// The board's line protocol, as pure functions. Every line is PAYLOAD*CC and
// a line feed, CC the CRC-8 (polynomial 0x07, start 0) of PAYLOAD in two
// upper-case hex digits. A line whose check, tag or fields do not hold is
// refused whole: garbage at connection is never read as a number.
//
//   trainer -> board   ?              identify yourself
//                      D,<duty>       PWM duty, 0 .. 1024 (1/1024ths)
//   board -> trainer   I,<name>,<version>,<adc bits>,<channels>,<tick ms>
//                      M,<seq>,<duty>,<ch0>,...   every tick; seq wraps at 65536
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelan::device {

inline constexpr int kProtocolVersion = 1;
inline constexpr std::uint16_t kDutyFull = 1024;
inline constexpr int kMaxChannels = 4;
// The longest line either side sends; a longer one is refused.
inline constexpr std::size_t kMaxLine = 64;

std::uint8_t Crc8(std::string_view payload) noexcept;
// PAYLOAD*CC\n.
std::string SealLine(std::string_view payload);

// The line without its line feed (a trailing carriage return is allowed),
// its payload if the check holds.
std::optional<std::string_view> CheckedPayload(std::string_view line) noexcept;

struct BoardIdentity {
    std::string name;
    int version = 0;
    int adcBits = 0;
    int channels = 0;
    int tickMs = 0;
    bool operator==(const BoardIdentity&) const = default;
};

struct MeasurementFrame {
    std::uint16_t seq = 0;
    std::uint16_t duty = 0;  // the duty the board applies, 0 .. kDutyFull
    int channels = 0;
    std::array<std::uint16_t, kMaxChannels> adc{};
    bool operator==(const MeasurementFrame&) const = default;
};

std::string IdentifyRequest();
// duty above kDutyFull is sent as kDutyFull.
std::string DutyCommand(std::uint16_t duty);
// The duty for an output in percent: round(out x 1024 / 100), clamped.
std::uint16_t DutyOfPercent(double percent) noexcept;

// The board's answers; nullopt for any line that is not one, checked, whole.
std::optional<BoardIdentity> ParseIdentity(std::string_view line);
std::optional<MeasurementFrame> ParseMeasurement(std::string_view line) noexcept;

// Frames lost between two sequence numbers: 0 for the next one in order
// (65535 is followed by 0).
std::uint32_t FramesLost(std::uint16_t previous, std::uint16_t next) noexcept;

// An ADC reading as percent of the supply: 0 % at level0, 100 % at level100,
// the levels the board reads at duty 0 and at full duty.
struct Calibration {
    double level0 = 0;
    double level100 = 1023;
    double Percent(double adc) const noexcept { return (adc - level0) * 100.0 / (level100 - level0); }
    // One count stands for the inputs from its level up to the next one's:
    // its centre is the reading (the ADC truncates).
    double PercentOfCount(std::uint16_t count) const noexcept { return Percent(count + 0.5); }
    bool Valid() const noexcept { return level100 - level0 >= 1.0; }
};

// Cuts a byte stream into lines. A line longer than kMaxLine is dropped up
// to its line feed and counted as refused, as is a line its reader refuses.
class LineSplitter {
public:
    // Adds bytes; calls take(line) for each whole line (without its line feed).
    template <typename Take>
    void Feed(std::string_view bytes, Take&& take) {
        for (char c : bytes) {
            if (c == '\n') {
                if (overlong_) {
                    ++overlong_count_;
                } else {
                    take(std::string_view(line_));
                }
                line_.clear();
                overlong_ = false;
            } else if (!overlong_) {
                if (line_.size() == kMaxLine) {
                    overlong_ = true;
                } else {
                    line_.push_back(c);
                }
            }
        }
    }
    std::uint64_t Overlong() const noexcept { return overlong_count_; }
    void Clear() noexcept {
        line_.clear();
        overlong_ = false;
    }

private:
    std::string line_;
    bool overlong_ = false;
    std::uint64_t overlong_count_ = 0;
};

}  // namespace corvelan::device
