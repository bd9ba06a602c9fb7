/*
 * Builds and checks the lines exchanged with the board, without keeping any state between calls.
 * Outgoing payloads pass through SealLine, which appends the check. Incoming lines pass through
 * CheckedPayload first, then the tag is compared, the rest is split at its commas and each number
 * is read against its own limit; the first thing that does not hold yields nullopt, so a caller
 * never sees a half-filled result.
 */
#include "protocol.h"

#include <charconv>
#include <cmath>

namespace corvelan::device {

// Works bit by bit, highest bit first, folding the polynomial in whenever a 1 is shifted out. The
// payload "?" (0x3F) gives 0xBD, so SealLine turns it into "?*BD" and a line feed.
std::uint8_t Crc8(std::string_view payload) noexcept {
    std::uint8_t crc = 0;
    for (char c : payload) {
        crc = static_cast<std::uint8_t>(crc ^ static_cast<std::uint8_t>(c));
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 0x80) != 0 ? static_cast<std::uint8_t>((crc << 1) ^ 0x07) : static_cast<std::uint8_t>(crc << 1);
        }
    }
    return crc;
}

std::string SealLine(std::string_view payload) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint8_t crc = Crc8(payload);
    std::string line(payload);
    line.push_back('*');
    line.push_back(kHex[crc >> 4]);
    line.push_back(kHex[crc & 0x0F]);
    line.push_back('\n');
    return line;
}

namespace {
int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Lower-case digits end up here as well, so "?*bd" is refused although its value is right.
    return -1;
}

// The comma-separated fields after the tag; false unless each is there.
template <std::size_t N>
bool SplitFields(std::string_view rest, std::array<std::string_view, N>& fields, std::size_t& count) noexcept {
    count = 0;
    std::size_t start = 0;
    while (true) {
        // The array is full and a comma has promised one more field, so the line has too many.
        // Empty fields are kept: "a,,b" makes three, and it is left to the caller to refuse the
        // empty one.
        if (count == N) return false;
        const std::size_t comma = rest.find(',', start);
        fields[count++] = rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// Decimal digits only, no sign, no blanks, at most max.
bool ReadNumber(std::string_view s, unsigned max, unsigned& out) noexcept {
    // Five digits reach 99999 at most, so the conversion below cannot overflow. Leading zeros
    // count towards the length: "000001" is refused.
    if (s.empty() || s.size() > 5) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    unsigned v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    if (v > max) return false;
    out = v;
    return true;
}
}  // namespace

std::optional<std::string_view> CheckedPayload(std::string_view line) noexcept {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The shortest line is one payload character, the star and two digits. The size test must come
    // first, as it keeps the index from the end within the line.
    if (line.size() < 4 || line.size() > kMaxLine || line[line.size() - 3] != '*') return std::nullopt;
    const int hi = HexDigit(line[line.size() - 2]), lo = HexDigit(line[line.size() - 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const std::string_view payload = line.substr(0, line.size() - 3);
    if (Crc8(payload) != static_cast<std::uint8_t>(hi * 16 + lo)) return std::nullopt;
    return payload;
}

std::string IdentifyRequest() { return SealLine("?"); }

std::string DutyCommand(std::uint16_t duty) {
    return SealLine("D," + std::to_string(duty < kDutyFull ? duty : kDutyFull));
}

std::uint16_t DutyOfPercent(double percent) noexcept {
    // Written as a negation so that NaN, which fails every comparison, also gives duty 0 and does
    // not reach lround. Further down, 12.5 gives 128 and 33.3 gives 341 (from 340.99).
    if (!(percent > 0)) return 0;
    if (percent >= 100) return kDutyFull;
    return static_cast<std::uint16_t>(std::lround(percent * kDutyFull / 100.0));
}

std::optional<BoardIdentity> ParseIdentity(std::string_view line) {
    const std::optional<std::string_view> payload = CheckedPayload(line);
    if (!payload || payload->size() < 2 || payload->substr(0, 2) != "I,") return std::nullopt;
    std::array<std::string_view, 5> f;
    std::size_t n = 0;
    // Exactly five fields; a comma inside the name would make a sixth and refuse the line. The
    // version is only read here, and Connect compares it, so that it can name both versions in its
    // message.
    if (!SplitFields(payload->substr(2), f, n) || n != 5 || f[0].empty()) return std::nullopt;
    unsigned version = 0, bits = 0, channels = 0, tick = 0;
    if (!ReadNumber(f[1], 999, version) || !ReadNumber(f[2], 16, bits) || bits == 0 ||
        !ReadNumber(f[3], kMaxChannels, channels) || channels == 0 || !ReadNumber(f[4], 1000, tick) || tick == 0) {
        return std::nullopt;
    }
    for (char c : f[0]) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return std::nullopt;
    }
    return BoardIdentity{std::string(f[0]), static_cast<int>(version), static_cast<int>(bits),
                         static_cast<int>(channels), static_cast<int>(tick)};
}

std::optional<MeasurementFrame> ParseMeasurement(std::string_view line) noexcept {
    const std::optional<std::string_view> payload = CheckedPayload(line);
    if (!payload || payload->size() < 2 || payload->substr(0, 2) != "M,") return std::nullopt;
    std::array<std::string_view, 2 + kMaxChannels> f;
    std::size_t n = 0;
    // Sequence, duty and at least one channel; a fifth channel overflows the six fields and is
    // refused. "M,7,512,300,301" gives seq 7, duty 512, two channels, and adc 300, 301, 0, 0.
    if (!SplitFields(payload->substr(2), f, n) || n < 3) return std::nullopt;
    MeasurementFrame frame;
    unsigned v = 0;
    if (!ReadNumber(f[0], 65535, v)) return std::nullopt;
    frame.seq = static_cast<std::uint16_t>(v);
    if (!ReadNumber(f[1], kDutyFull, v)) return std::nullopt;
    frame.duty = static_cast<std::uint16_t>(v);
    frame.channels = static_cast<int>(n - 2);
    for (std::size_t i = 2; i < n; ++i) {
        if (!ReadNumber(f[i], 65535, v)) return std::nullopt;
        frame.adc[i - 2] = static_cast<std::uint16_t>(v);
    }
    return frame;
}

// The cast back to 16 bits makes the wrap come out right: 65535 then 0 gives 0, and 65534 then 1
// gives 2 (65535 and 0 are missing). A gap of a full 65536 frames cannot be told from none.
std::uint32_t FramesLost(std::uint16_t previous, std::uint16_t next) noexcept {
    return static_cast<std::uint16_t>(next - previous - 1u);
}

}  // namespace corvelan::device
