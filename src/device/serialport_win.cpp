// The Windows serial port: CreateFileW on \\.\COMn, raw 8N1 at kBaud by its
// DCB, and COMMTIMEOUTS for the timed read (return what is there, else wait
// up to the time asked for the first byte). The ports are the registry's
// HARDWARE\DEVICEMAP\SERIALCOMM.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "core/fileerrors.h"
#include "serialport.h"

namespace corvelan::device {

namespace {

// The first call only measures and the second converts. An explicit length means no terminator is
// counted; the empty string is handled apart because the API fails on a length of 0.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The reverse of Wide, by the same two calls: size is in wide characters, n in bytes. The last two
// arguments have to be null for UTF-8.
std::string Narrow(const wchar_t* wide, std::size_t size) {
    if (size == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), out.data(), n, nullptr, nullptr);
    return out;
}

// Takes the thread's last error, so it must run before another system call replaces it; Open
// therefore builds its messages before CloseHandle.
std::string SystemError() { return SystemErrorReason(static_cast<int>(GetLastError())); }

// "COM10" needs the device namespace; "COM3" takes it too.
std::wstring DevicePath(const std::string& path) {
    // A path that already has the prefix is left as it is, so it is not added twice.
    if (path.starts_with("\\\\.\\")) return Wide(path);
    return L"\\\\.\\" + Wide(path);
}

// Reads and writes block, bounded by the timeouts set on the handle. INVALID_HANDLE_VALUE in
// handle_ means closed, and timeoutMs_ remembers the read timeout last set, to spare repeated
// system calls.
class WinSerialPort final : public SerialPort {
public:
    ~WinSerialPort() override { Close(); }

    bool Open(const std::string& path, std::string& error) override {
        Close();
        // Share mode 0 makes the open exclusive: while another program holds the port this fails.
        // Without the overlapped flag, ReadFile and WriteFile return only when done or timed out.
        HANDLE h = CreateFileW(DevicePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = "no se puede abrir el puerto " + path + ": " + SystemError();
            return false;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // Starts from the driver's current settings, so the fields not assigned below keep valid
        // values. It also fails for a handle that is not a serial port.
        if (!GetCommState(h, &dcb)) {
            error = "el puerto " + path + " no es un puerto serie: " + SystemError();
            CloseHandle(h);
            return false;
        }
        // Raw 8N1 without flow control, as the POSIX port's cfmakeraw.
        dcb.BaudRate = static_cast<DWORD>(kBaud);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        // Windows supports binary mode only, so this has to be TRUE.
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        // Holds DTR on while the port is open; on an Uno a change of this line triggers the reset
        // that Connect's waiting time allows for.
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        // With software flow control off, the XON and XOFF characters pass as ordinary data in
        // both directions.
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        // If TRUE, a line error would stop all reading and writing until it was cleared. This way
        // a damaged byte simply arrives, and the line's CRC refuses it.
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(h, &dcb)) {
            error = "no se puede configurar el puerto " + path + ": " + SystemError();
            CloseHandle(h);
            return false;
        }
        handle_ = h;
        path_ = path;
        // A new handle has timeouts of its own. Without this, a value remembered from the previous
        // port could make SetTimeouts skip the call.
        timeoutMs_ = -1;
        return true;
    }

    void Close() noexcept override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    bool IsOpen() const noexcept override { return handle_ != INVALID_HANDLE_VALUE; }

    bool Write(std::string_view bytes, std::string& error) override {
        if (handle_ == INVALID_HANDLE_VALUE) {
            error = "el puerto está cerrado";
            return false;
        }
        // Read and write limits are set together in one structure. The first write after Open
        // installs them, with a read timeout of 0; later writes repeat the remembered value, which
        // costs no system call.
        if (!SetTimeouts(timeoutMs_ < 0 ? 0 : timeoutMs_, error)) return false;
        while (!bytes.empty()) {
            DWORD n = 0;
            // Keeps the size well within a DWORD: 70000 bytes go as 65536 and then 4464, if each
            // piece is taken whole.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
            if (!WriteFile(handle_, bytes.data(), chunk, &n, nullptr)) {
                error = "error al escribir en el puerto " + path_ + ": " + SystemError();
                return false;
            }
            // A write that times out still reports success, with fewer bytes. Some progress means
            // the loop sends the rest; none at all means the port was stuck for the whole time.
            if (n == 0) {
                error = "el puerto " + path_ + " no acepta datos";
                return false;
            }
            bytes.remove_prefix(n);
        }
        return true;
    }

    long Read(char* buffer, std::size_t size, int timeoutMs, std::string& error) override {
        if (handle_ == INVALID_HANDLE_VALUE) {
            error = "el puerto está cerrado";
            return -1;
        }
        // The floor of 0 also keeps a negative time from matching the -1 that marks timeouts as
        // not set, or from turning into a huge DWORD.
        if (!SetTimeouts(std::max(timeoutMs, 0), error)) return -1;
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 16));
        // Running out of time is a success with n at 0, which is just what Read promises for
        // nothing received.
        if (!ReadFile(handle_, buffer, want, &n, nullptr)) {
            // Saved at once, since building the message could change the last error.
            const DWORD err = GetLastError();
            error = err == ERROR_ACCESS_DENIED || err == ERROR_BAD_COMMAND || err == ERROR_DEVICE_NOT_CONNECTED ||
                            err == ERROR_OPERATION_ABORTED
                        ? "el puerto " + path_ + " se ha cerrado (¿placa desconectada?)"
                        : "error al leer del puerto " + path_ + ": " + SystemErrorReason(static_cast<int>(err));
            return -1;
        }
        return static_cast<long>(n);
    }

    void Discard() noexcept override {
        // Clears the receive buffer only; output not yet sent is left alone.
        if (handle_ != INVALID_HANDLE_VALUE) PurgeComm(handle_, PURGE_RXCLEAR);
    }

private:
    // A read returns at once with what is there, or waits up to timeoutMs
    // for the first byte (MAXDWORD, MAXDWORD, total): poll's meaning. A
    // write waits at most 100 ms, as the POSIX one's poll for room.
    bool SetTimeouts(int timeoutMs, std::string& error) {
        if (timeoutMs == timeoutMs_) return true;
        COMMTIMEOUTS t{};
        // Zero needs its own form: an interval of MAXDWORD with both totals 0 returns at once. The
        // waiting form below is defined only for a constant above 0.
        if (timeoutMs == 0) {
            t.ReadIntervalTimeout = MAXDWORD;
            t.ReadTotalTimeoutMultiplier = 0;
            t.ReadTotalTimeoutConstant = 0;
        } else {
            t.ReadIntervalTimeout = MAXDWORD;
            t.ReadTotalTimeoutMultiplier = MAXDWORD;
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
        }
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = 100;
        if (!SetCommTimeouts(handle_, &t)) {
            error = "no se puede configurar el puerto " + path_ + ": " + SystemError();
            return false;
        }
        // Remembered only after success, so a failed setting is tried again on the next call.
        timeoutMs_ = timeoutMs;
        return true;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
    int timeoutMs_ = -1;
};

// COM2 before COM10.
bool PortBefore(const std::string& a, const std::string& b) {
    // Splits off the trailing digits and compares the text first, then the number: "COM10" becomes
    // ("COM", 10) and follows ("COM", 2). A name without digits gets 0.
    const auto number = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
        return std::make_pair(s.substr(0, i), i < s.size() ? std::stoul(s.substr(i)) : 0UL);
    };
    return number(a) < number(b);
}

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() { return std::make_unique<WinSerialPort>(); }

std::vector<std::string> FindSerialPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    // A key that is absent or cannot be opened gives an empty list, the same as having no ports.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Both sizes are overwritten by each call with the length found, so they are set anew on
        // every pass. The name's counts characters, the value's counts bytes.
        DWORD nameSize = 256;
        wchar_t value[256];
        DWORD valueBytes = sizeof value;
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                     &valueBytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        // The stored size normally includes the terminator: "COM3" takes 10 bytes, so 5
        // characters, and the loop below trims them to 4. Without that the null would become part
        // of the port's name.
        std::size_t chars = valueBytes / sizeof(wchar_t);
        while (chars > 0 && value[chars - 1] == L'\0') --chars;
        if (chars > 0) ports.push_back(Narrow(value, chars));
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), PortBefore);
    return ports;
}

}  // namespace corvelan::device
