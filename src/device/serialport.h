#pragma once
// A serial port as the board session uses it: raw bytes, 8N1, a read that
// waits at most a given time. The platform's port is made by MakeSerialPort:
// POSIX (termios, serialport_posix.cpp) or Windows (serialport_win.cpp).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvelan::device {

// The line speed the firmware uses (16 MHz / 8 / 4, exact).
inline constexpr int kBaud = 500000;

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens path raw at kBaud. False, and a Spanish message, if it cannot.
    virtual bool Open(const std::string& path, std::string& error) = 0;
    virtual void Close() noexcept = 0;
    virtual bool IsOpen() const noexcept = 0;
    // Writes every byte. False, and a message, if the port fails.
    virtual bool Write(std::string_view bytes, std::string& error) = 0;
    // Waits up to timeoutMs for bytes and reads what is there, at most size:
    // the count, 0 when none came in time, -1 (and a message) when the port
    // failed or went away.
    virtual long Read(char* buffer, std::size_t size, int timeoutMs, std::string& error) = 0;
    // Drops what came in and was not read.
    virtual void Discard() noexcept = 0;
};

std::unique_ptr<SerialPort> MakeSerialPort();

// The ports a board may be on (/dev/ttyACM*, /dev/ttyUSB*; on Windows the COM
// ports the registry lists), sorted.
std::vector<std::string> FindSerialPorts();

}  // namespace corvelan::device
