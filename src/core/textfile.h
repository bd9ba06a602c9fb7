#pragma once
// Reading a whole text file that came from outside (an exercise, a class
// list): never blocking on a pipe or a device, at most a stated size, and
// every failure worded in Spanish. Any thread.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvelan {

// The path as UTF-8, for messages.
std::string PathText(const std::filesystem::path& p);

// The path a UTF-8 name (the command line's, a file's) stands for. On
// Windows the name is made wide from UTF-8, whatever the code page; elsewhere
// its bytes are the path's.
std::filesystem::path PathFromText(const std::string& utf8);

// Whether a file name is one Windows keeps for a device: CON, PRN, AUX, NUL,
// COM1 to COM9 or LPT1 to LPT9, in any case, with or without an extension
// ("nul.toml", "Com1"), and with trailing dots or spaces.
bool IsWindowsDeviceName(std::string_view fileName) noexcept;

// Why path cannot be read as a file of the given kind ("ejercicio"), or ""
// when it names a regular file: missing, a dangling link, a folder, a pipe,
// a device or a socket (those would block a reader, or never end); on
// Windows also a device's reserved name, which opens the device wherever
// the folder.
std::string NotAFileReason(const std::filesystem::path& path, std::string_view kind);

// Reads at most limit bytes of a regular file (ask for one more than allowed
// to tell a file at the limit from a larger one), or says why it cannot.
bool ReadFileBytes(const std::filesystem::path& path, std::size_t limit, std::string& text, std::string& why);

// Reads a whole text file of at most maxBytes: errors "path: why" in
// Spanish, a larger file refused; kind names what the file should be in them
// ("lista de la clase": "... no se pueden leer como lista de la clase").
bool LoadTextFile(const std::filesystem::path& path, std::size_t maxBytes, std::string_view kind, std::string& text,
                  std::string& error) noexcept;

}  // namespace corvelan
