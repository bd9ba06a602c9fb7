// The POSIX serial port: termios, raw, with poll for the timed read.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "serialport.h"

namespace corvelan::device {

namespace {

// Reads errno, so it has to run before any other call that may change it.
std::string SystemError() { return std::strerror(errno); }

// Keeps the descriptor non-blocking and does its waiting in poll; fd_ is -1 whenever the port is
// closed.
class PosixSerialPort final : public SerialPort {
public:
    ~PosixSerialPort() override { Close(); }

    bool Open(const std::string& path, std::string& error) override {
        Close();
        // O_NONBLOCK keeps the open from waiting for a carrier and makes later calls answer EAGAIN
        // instead of blocking. O_NOCTTY stops the port from becoming the process's controlling
        // terminal, and O_CLOEXEC keeps it out of programs started later.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = "no se puede abrir el puerto " + path + ": " + SystemError();
            return false;
        }
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) {
            // The message is made before the close, which could overwrite errno.
            error = "el puerto " + path + " no es un puerto serie: " + SystemError();
            ::close(fd);
            return false;
        }
        ::cfmakeraw(&tio);
        // CLOCAL ignores the modem's status lines and CREAD turns the receiver on. Next, one stop
        // bit is chosen and RTS/CTS flow control switched off.
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, B500000);
        ::cfsetospeed(&tio, B500000);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            error = "no se puede configurar el puerto " + path + ": " + SystemError();
            ::close(fd);
            return false;
        }
        // Stored only once the port is fully configured, so a failed Open leaves the object
        // closed.
        fd_ = fd;
        path_ = path;
        return true;
    }

    void Close() noexcept override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool IsOpen() const noexcept override { return fd_ >= 0; }

    bool Write(std::string_view bytes, std::string& error) override {
        // A write may take only part of the bytes; the loop goes on with the rest, and tries again
        // after a signal (EINTR).
        while (!bytes.empty()) {
            if (fd_ < 0) {
                error = "el puerto está cerrado";
                return false;
            }
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EAGAIN) {
                // The output buffer is full. The 100 ms limit holds for each wait for room, not
                // for the whole write.
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 100) <= 0) {
                    error = "el puerto " + path_ + " no acepta datos";
                    return false;
                }
            } else if (n < 0 && errno != EINTR) {
                error = "error al escribir en el puerto " + path_ + ": " + SystemError();
                return false;
            }
        }
        return true;
    }

    long Read(char* buffer, std::size_t size, int timeoutMs, std::string& error) override {
        if (fd_ < 0) {
            error = "el puerto está cerrado";
            return -1;
        }
        pollfd p{fd_, POLLIN, 0};
        // A negative timeout would make poll wait without end, hence the floor of 0.
        const int ready = ::poll(&p, 1, std::max(timeoutMs, 0));
        if (ready < 0) {
            // A signal cut the wait short. It is reported as nothing received, and the caller's
            // own deadline decides whether to read again.
            if (errno == EINTR) return 0;
            error = "error al leer del puerto " + path_ + ": " + SystemError();
            return -1;
        }
        if (ready == 0) return 0;
        // poll also reports a hang-up or an error as ready, so only the result of this read tells
        // data from a lost device.
        const ssize_t n = ::read(fd_, buffer, size);
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        // Readable with nothing to read: the device went away.
        error = n == 0 || errno == EIO ? "el puerto " + path_ + " se ha cerrado (¿placa desconectada?)"
                                       : "error al leer del puerto " + path_ + ": " + SystemError();
        return -1;
    }

    void Discard() noexcept override {
        // Only received bytes are dropped; output still waiting to be sent stays.
        if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() { return std::make_unique<PosixSerialPort>(); }

std::vector<std::string> FindSerialPorts() {
    std::vector<std::string> ports;
    std::error_code ec;
    // With ec given, a /dev that cannot be opened yields an empty range, and so an empty list,
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("ttyACM") || name.starts_with("ttyUSB")) ports.push_back(entry.path().string());
    }
    // Directory order is unspecified. This is plain text order, which puts ttyACM10 before
    // ttyACM2.
    std::sort(ports.begin(), ports.end());
    return ports;
}

}  // namespace corvelan::device
