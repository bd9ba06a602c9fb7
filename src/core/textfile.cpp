/*
 * Loads a whole file of limited size into memory and explains in Spanish why it could not.
 * LoadTextFile drives the steps: it rejects an empty path or a folder, asks NotAFileReason about
 * the rest, and then lets ReadFileBytes open and read. The helpers return bare reasons, to which
 * LoadTextFile adds the file name. Paths become UTF-8 through PathText for messages, and
 * PathFromText goes the other way.
 */
#include "core/textfile.h"

#include <cerrno>
#include <fstream>
#include <exception>
#include <new>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/fileerrors.h"

namespace corvelan {

std::string PathText(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

std::filesystem::path PathFromText(const std::string& utf8) {
#ifdef _WIN32
    try {
        // The char8_t string makes the path read the bytes as UTF-8; a plain std::string would be
        // read in the code page.
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (const std::exception&) {
        // Not UTF-8: the code page's reading is the best there is.
        return std::filesystem::path(utf8);
    }
#else
    return std::filesystem::path(utf8);
#endif
}

// Compares only the stem, without regard to ASCII case: "nul.tar.gz" and "con .txt" are device
// names, "COM0" and "console" are not.
bool IsWindowsDeviceName(std::string_view fileName) noexcept {
    // Windows drops trailing dots and spaces, then reads the part before the
    // first dot.
    while (!fileName.empty() && (fileName.back() == '.' || fileName.back() == ' ')) fileName.remove_suffix(1);
    std::string_view stem = fileName.substr(0, fileName.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    char name[5] = {};
    // Must come before the copy: name holds four characters and a terminator.
    if (stem.size() < 3 || stem.size() > 4) return false;
    for (std::size_t i = 0; i < stem.size(); ++i) name[i] = upper(stem[i]);
    const std::string_view n(name, stem.size());
    if (n == "CON" || n == "PRN" || n == "AUX" || n == "NUL") return true;
    return n.size() == 4 && (n.starts_with("COM") || n.starts_with("LPT")) && n[3] >= '1' && n[3] <= '9';
}

// Returns an empty string when the path leads to a regular file, otherwise the reason; kind names
// the sort of file wanted and is quoted in some of them.
std::string NotAFileReason(const std::filesystem::path& path, std::string_view kind) {
    namespace fs = std::filesystem;
#ifdef _WIN32
    // Refused by name, before anything opens it: "CON" would wait for the
    // keyboard and "NUL" read as an empty file.
    if (IsWindowsDeviceName(PathText(path.filename()))) {
        return "es un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, COM1…COM9, LPT1…LPT9) "
               "y no se puede leer como " +
               std::string(kind);
    }
#endif
    std::error_code ec;
    const fs::file_status target = fs::status(path, ec);
    if (ec) {
        const bool missing = ec == std::errc::no_such_file_or_directory;
        std::error_code linkEc;
        // status() follows links, so a link with a lost target looks like a missing file;
        // symlink_status() looks at the link itself and tells the two apart.
        const fs::file_status self = fs::symlink_status(path, linkEc);
        if (!linkEc && fs::is_symlink(self) && missing) {
            return "es un enlace a un archivo que no existe";
        }
        if (missing) return "el archivo no existe";
        return ErrorCodeReason(ec);
    }
    if (fs::is_directory(target)) return "es una carpeta, no un archivo de " + std::string(kind);
    if (!fs::is_regular_file(target)) {
        return "no es un archivo normal (una tubería, un dispositivo o un socket no se pueden leer como " +
               std::string(kind) + ")";
    }
    return {};
}

// Reads at most limit bytes and returns true even if the file has more; the caller has to detect
// that from the size of text.
bool ReadFileBytes(const std::filesystem::path& path, std::size_t limit, std::string& text, std::string& why) {
#ifdef _WIN32
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "no se puede abrir el archivo";
        return false;
    }
    text.assign(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than limit sets eofbit and failbit but not badbit, so it is no error here;
    // gcount() then gives the true length.
    if (in.bad()) {
        why = "no se puede leer el archivo";
        return false;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    return true;
#else
    // Without blocking: a path swapped for a pipe after the check must not
    // hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = "no se puede abrir el archivo: " + SystemErrorReason(errno);
        return false;
    }
    struct stat st {};
    // Checks the open descriptor, not the path, so the answer holds for the very file that is read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "no es un archivo normal";
        return false;
    }
    text.assign(limit, '\0');
    std::size_t got = 0;
    // read() may return fewer bytes than asked for, so it repeats until the buffer is full or 0
    // marks the end of the file.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close() may overwrite errno.
            const int err = errno;
            ::close(fd);
            why = "no se puede leer el archivo: " + SystemErrorReason(err);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return true;
#endif
}

// On false, error holds the message and text may hold part of the file, so use text only after
// true.
bool LoadTextFile(const std::filesystem::path& path, std::size_t maxBytes, std::string_view kind, std::string& text,
                  std::string& error) noexcept {
    try {
        const std::string name = PathText(path);
        if (path.empty()) {
            error = "no se ha indicado ningún archivo (la ruta está vacía)";
            return false;
        }
        // An error while looking counts as "not a folder" here; NotAFileReason looks again and
        // words it.
        if (std::error_code ec; std::filesystem::is_directory(path, ec)) {
            error = name + ": es una carpeta, no un archivo";
            return false;
        }
        if (std::string why = NotAFileReason(path, kind); !why.empty()) {
            error = name + ": " + why;
            return false;
        }
        std::string why;
        // The one extra byte reveals a file that is too long without reading it all: with maxBytes
        // at 1024, a 5000-byte file yields 1025 bytes and is refused, while one of exactly 1024
        // passes.
        if (!ReadFileBytes(path, maxBytes + 1, text, why)) {
            error = name + ": " + why;
            return false;
        }
        if (text.size() > maxBytes) {
            error = name + ": el archivo pasa de " + std::to_string(maxBytes / 1024) + " KiB";
            return false;
        }
        // Exceptions from the path and string work above end in the handlers below, since the
        // function is noexcept.
        return true;
    } catch (const std::bad_alloc&) {
        error = "no hay memoria para leer el archivo";
    } catch (...) {
        error = "no se pudo leer el archivo";
    }
    return false;
}

}  // namespace corvelan
